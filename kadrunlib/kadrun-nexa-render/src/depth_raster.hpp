#pragma once
// Filled triangles with a depth buffer: each pixel keeps the nearest triangle drawn over
// its centre, as a number that the caller gives each triangle.
//
// Large meshes hide most of their triangles, so the buffer keeps, for square blocks of
// every size down to 8x8 pixels, the farthest depth stored in the block: a triangle is
// followed into a block only while it may come nearer than that.

#include <cstdint>
#include <vector>

#include "view_projection.hpp"

namespace kadrun::nexa_render {

class DepthRaster {
public:
    static constexpr std::uint32_t no_triangle = 0xFFFFFFFF;

    // A square picture of `size` pixels, of which this buffer draws the rows from
    // `first_row` to before `end_row`: bands of one picture can be drawn side by side,
    // each seeing every triangle, and give the same pixels as one buffer would.
    DepthRaster(int size, int first_row, int end_row);

    // Draws one triangle where it is nearer than what the pixels hold; pixels on an edge
    // belong to every triangle that shares it, and the first one drawn keeps an equal
    // depth. A triangle with a point that is not finite, or with no area, draws nothing.
    void draw(ScreenPoint a, ScreenPoint b, ScreenPoint c, std::uint32_t triangle);

    int size() const { return size_; }
    int first_row() const { return first_row_; }
    // The triangle that each pixel of the band shows, row by row from its first, or
    // `no_triangle`.
    const std::vector<std::uint32_t>& triangles() const { return triangles_; }

private:
    struct Setup;
    void visit(const Setup& triangle, int level, int block_x, int block_y);
    void fill_leaf(const Setup& triangle, int x0, int y0, int x1, int y1, int block_x, int block_y);
    void refresh(int block_x, int block_y);

    int size_;
    int first_row_, end_row_;
    int levels_;  // level 0 is one block over the whole (padded) picture; the last is 8x8
    std::vector<float> depth_;
    std::vector<std::uint32_t> triangles_;
    std::vector<std::vector<float>> farthest_;  // per level, blocks row by row
};

}  // namespace kadrun::nexa_render
