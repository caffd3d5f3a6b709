#pragma once
// Filled triangles with a depth buffer: each pixel keeps the nearest triangle drawn over
// its centre, as a number that the caller gives each triangle.
//
// A pixel shows the triangle with the least (depth, number) over it, so the picture is
// the same whatever order the triangles come in. Large meshes hide most of their
// triangles, and the buffer turns those away in three steps, each one sure never to
// turn away a triangle that would show:
// - pixels that no triangle can reach (outside the outline of every corner) are left
//   out from the start, so that they never hold a block back;
// - every block from 128x128 pixels down keeps a plane that no depth drawn in the block
//   lies behind, apart from a rectangle around the pixels that were still empty. A
//   triangle's own plane is linear too, so if each of its corners, or the corner of the
//   block where the two planes come closest, lies behind the block's plane by more than
//   rounding can explain, and the triangle misses the rectangle, it cannot show in the
//   block, which is passed over with a few sums;
// - the blocks that remain keep, for every block size down to 8x8 pixels, the farthest
//   depth stored in the block, and a triangle is followed down only into the blocks that
//   it reaches and where its depth may come nearer than that.

#include <cstdint>
#include <vector>

#include "outline.hpp"
#include "view_projection.hpp"

namespace kadrun::nexa_render {

// What one triangle gives at the pixel centres: its three edge values (all at least zero
// on and inside the triangle) and its depth. The buffer and any check of it use these
// same sums, so that they agree to the last bit.
struct PixelPlanes {
    struct Plane {
        float a = 0, b = 0, c = 0;
        float at(float x, float y) const { return a * x + (b * y + c); }
    };
    Plane edges[3];
    Plane depth;
    float nearest = 0;  // the nearest corner: no pixel of the triangle is nearer

    // Nothing for a triangle with a point that is not finite, or with no area.
    static bool make(ScreenPoint a, ScreenPoint b, ScreenPoint c, PixelPlanes& planes);
    static float centre(int pixel) { return static_cast<float>(pixel) + 0.5f; }
    bool covers(float x, float y) const {
        return edges[0].at(x, y) >= 0 && edges[1].at(x, y) >= 0 && edges[2].at(x, y) >= 0;
    }
    // The plane's depth, kept from coming nearer than the nearest corner by rounding.
    float depth_at(float x, float y) const {
        const float z = depth.at(x, y);
        return z < nearest ? nearest : z;
    }
};

class DepthRaster {
public:
    static constexpr std::uint32_t no_triangle = 0xFFFFFFFF;

    // A square picture of `size` pixels.
    explicit DepthRaster(int size);

    // Leaves out the pixels outside `outline`; then only triangles between corners that
    // `outline` was given may be drawn.
    void limit_to(const Outline& outline);

    // Draws one triangle where it comes first by (depth, number); pixels on an edge
    // belong to every triangle that shares it. A triangle with a point that is not
    // finite, or with no area, draws nothing.
    void draw(ScreenPoint a, ScreenPoint b, ScreenPoint c, std::uint32_t triangle);

    int size() const { return size_; }
    // The triangle that each pixel shows, row by row, or `no_triangle`.
    const std::vector<std::uint32_t>& triangles() const { return triangles_; }

private:
    struct Triangle;
    // Per block of one level, row by row, a plane that no depth of the block lies behind
    // (depth <= a*x + b*y + c) at every pixel centre of the block that a triangle can
    // reach, except in a rectangle that holds the pixels still empty when the plane was
    // fitted. `c` is infinite while the block has no plane; the rectangle's `left` is
    // infinite when it holds nothing.
    struct BoundPlanes {
        std::vector<float> a, b, c;
        std::vector<float> left, top, right, bottom;  // pixel centres of the empty rectangle
        std::vector<std::uint8_t> changed;            // drawn into since the plane was fitted

        explicit BoundPlanes(std::size_t blocks);
        void clear(std::size_t block);
    };

    static bool box_of(ScreenPoint a, ScreenPoint b, ScreenPoint c, int size, Triangle& t);
    bool behind_bound(const Triangle& t, int level, int x0, int y0, int x1, int y1, int block_x, int block_y) const;
    void visit(const Triangle& t, int level, int block_x, int block_y);
    void fill_leaf(const Triangle& t, int x0, int y0, int x1, int y1, int block_x, int block_y);
    void refresh(int block_x, int block_y);
    void fit_bounds();
    void fit_bound(int level, int block_x, int block_y);
    std::size_t pixel(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x);
    }
    static std::size_t block(int level, int block_x, int block_y) {
        return (static_cast<std::size_t>(block_y) << level) + static_cast<std::size_t>(block_x);
    }
    int block_size(int level) const { return leaf_size << (levels_ - 1 - level); }
    float& farthest(int level, int block_x, int block_y) {
        return farthest_[static_cast<std::size_t>(level)][block(level, block_x, block_y)];
    }
    const BoundPlanes& bounds(int level) const { return bounds_[static_cast<std::size_t>(level - bound_level_)]; }

    static constexpr int leaf_size = 8;
    int size_;
    int levels_;       // level 0 is one block over the whole (padded) picture; the last is 8x8
    int bound_level_;  // the coarsest level with bound planes: blocks of 128x128 (or the whole picture)
    std::vector<float> depth_;
    std::vector<std::uint32_t> triangles_;
    std::vector<std::uint8_t> reachable_;       // per pixel: 0 where no triangle can come
    std::vector<std::vector<float>> farthest_;  // per level, blocks row by row
    std::vector<BoundPlanes> bounds_;           // per level from bound_level_ down to the leaves
    std::uint64_t drawn_ = 0, next_fit_ = 256;  // triangles drawn; when the bounds are fitted next
};

}  // namespace kadrun::nexa_render
