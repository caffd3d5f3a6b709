#pragma once
// Where the triangles of a picture can reach: the convex hull of every corner, widened
// by a little, found row by row. The depth buffer leaves the pixels outside it out, so
// that pixels which no triangle will ever cover do not keep its blocks from turning
// hidden triangles away.

#include <cstdint>
#include <vector>

#include "view_projection.hpp"

namespace kadrun::nexa_render {

class Outline {
public:
    // For a square picture of `size` pixels.
    explicit Outline(int size);

    // A corner of some triangle to be drawn; one that is not finite is left out (its
    // triangles draw nothing).
    void add(ScreenPoint p);

    // The pixels of one row whose centres a triangle between the added corners may
    // cover: `first` to `last`, none when `first > last`.
    struct Span {
        int first = 0, last = -1;
    };
    // One span per row of the picture, from the top.
    std::vector<Span> spans() const;

private:
    struct Point {
        float x = 0, y = 0;
    };
    int size_;
    bool anywhere_ = false;            // a corner lies outside the picture: no row is limited
    std::vector<Point> least_, most_;  // per row: the corner with the least and the largest x
    std::vector<std::uint8_t> used_;  // per row: whether any corner lies in it
};

}  // namespace kadrun::nexa_render
