#include "depth_raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kadrun::nexa_render {
namespace {

constexpr int leaf_size = 8;
constexpr float far_away = std::numeric_limits<float>::infinity();

// a*x + b*y + c, positive inside the triangle.
struct Edge {
    float a = 0, b = 0, c = 0;
    float at(float x, float y) const { return a * x + b * y + c; }
    // The largest value over the rectangle of pixel centres [x0, x1] x [y0, y1].
    float largest(float x0, float y0, float x1, float y1) const {
        return a * (a > 0 ? x1 : x0) + b * (b > 0 ? y1 : y0) + c;
    }
    float smallest(float x0, float y0, float x1, float y1) const {
        return a * (a > 0 ? x0 : x1) + b * (b > 0 ? y0 : y1) + c;
    }
};

Edge edge_through(ScreenPoint from, ScreenPoint to) {
    Edge e{from.y - to.y, to.x - from.x, 0};
    e.c = -(e.a * from.x + e.b * from.y);
    return e;
}

}  // namespace

struct DepthRaster::Setup {
    Edge edges[3];
    Edge depth;  // the triangle's plane: depth = a*x + b*y + c
    float nearest = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels of the bounding box, inclusive
    std::uint32_t triangle = 0;

    // Whether the rectangle of pixel centres may hold a pixel of the triangle nearer than
    // `farthest`.
    bool may_show(float fx0, float fy0, float fx1, float fy1, float farthest) const {
        for (const Edge& e : edges)
            if (e.largest(fx0, fy0, fx1, fy1) < 0) return false;
        return std::max(nearest, depth.smallest(fx0, fy0, fx1, fy1)) < farthest;
    }
};

DepthRaster::DepthRaster(int size, int first_row, int end_row)
    : size_(size),
      first_row_(std::clamp(first_row, 0, size)),
      end_row_(std::clamp(end_row, first_row_, size)),
      depth_(static_cast<std::size_t>(end_row_ - first_row_) * static_cast<std::size_t>(size), far_away),
      triangles_(depth_.size(), no_triangle) {
    int padded = leaf_size;
    levels_ = 1;
    while (padded < size) padded *= 2, ++levels_;
    farthest_.resize(static_cast<std::size_t>(levels_));
    // Blocks wholly outside the picture or the band hold nothing and never hold anything
    // back.
    for (int level = 0; level < levels_; ++level) {
        const int blocks = 1 << level;
        const int block = leaf_size << (levels_ - 1 - level);
        auto& farthest = farthest_[static_cast<std::size_t>(level)];
        farthest.assign(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(blocks), far_away);
        for (int y = 0; y < blocks; ++y)
            for (int x = 0; x < blocks; ++x)
                if (x * block >= size || y * block >= end_row_ || (y + 1) * block <= first_row_)
                    farthest[static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks) + static_cast<std::size_t>(x)] =
                        -far_away;
    }
}

void DepthRaster::draw(ScreenPoint a, ScreenPoint b, ScreenPoint c, std::uint32_t triangle) {
    for (const ScreenPoint& p : {a, b, c})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.depth)) return;
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(area != 0) || !std::isfinite(area)) return;
    if (area < 0) std::swap(b, c), area = -area;

    Setup s;
    s.triangle = triangle;
    s.edges[0] = edge_through(b, c);  // weight of a
    s.edges[1] = edge_through(c, a);  // weight of b
    s.edges[2] = edge_through(a, b);  // weight of c
    const float inverse = 1 / area;
    s.depth.a = (s.edges[0].a * a.depth + s.edges[1].a * b.depth + s.edges[2].a * c.depth) * inverse;
    s.depth.b = (s.edges[0].b * a.depth + s.edges[1].b * b.depth + s.edges[2].b * c.depth) * inverse;
    s.depth.c = (s.edges[0].c * a.depth + s.edges[1].c * b.depth + s.edges[2].c * c.depth) * inverse;
    s.nearest = std::min({a.depth, b.depth, c.depth});

    // Pixel centres inside the bounding box, clipped to the picture.
    const float last = static_cast<float>(size_ - 1);
    const float left = std::ceil(std::min({a.x, b.x, c.x}) - 0.5f), right = std::floor(std::max({a.x, b.x, c.x}) - 0.5f);
    const float top = std::ceil(std::min({a.y, b.y, c.y}) - 0.5f), bottom = std::floor(std::max({a.y, b.y, c.y}) - 0.5f);
    if (left > last || top > last || right < 0 || bottom < 0 || left > right || top > bottom) return;
    s.x0 = static_cast<int>(std::max(left, 0.0f)), s.x1 = static_cast<int>(std::min(right, last));
    s.y0 = std::max(static_cast<int>(std::max(top, 0.0f)), first_row_);
    s.y1 = std::min(static_cast<int>(std::min(bottom, last)), end_row_ - 1);
    if (s.y0 > s.y1) return;
    visit(s, 0, 0, 0);
}

void DepthRaster::visit(const Setup& s, int level, int block_x, int block_y) {
    const int block = leaf_size << (levels_ - 1 - level);
    const int x0 = std::max(s.x0, block_x * block), x1 = std::min(s.x1, block_x * block + block - 1);
    const int y0 = std::max(s.y0, block_y * block), y1 = std::min(s.y1, block_y * block + block - 1);
    if (x0 > x1 || y0 > y1) return;
    const auto& farthest = farthest_[static_cast<std::size_t>(level)];
    const float here = farthest[(static_cast<std::size_t>(block_y) << level) + static_cast<std::size_t>(block_x)];
    if (!s.may_show(static_cast<float>(x0) + 0.5f, static_cast<float>(y0) + 0.5f, static_cast<float>(x1) + 0.5f,
                    static_cast<float>(y1) + 0.5f, here))
        return;
    if (level == levels_ - 1) {
        fill_leaf(s, x0, y0, x1, y1, block_x, block_y);
        return;
    }
    // Only the quarters that the triangle's bounding box reaches.
    const int half = block / 2;
    const int first_x = x0 < block_x * block + half ? 0 : 1, last_x = x1 < block_x * block + half ? 0 : 1;
    const int first_y = y0 < block_y * block + half ? 0 : 1, last_y = y1 < block_y * block + half ? 0 : 1;
    for (int qy = first_y; qy <= last_y; ++qy)
        for (int qx = first_x; qx <= last_x; ++qx) visit(s, level + 1, 2 * block_x + qx, 2 * block_y + qy);
}

void DepthRaster::fill_leaf(const Setup& s, int x0, int y0, int x1, int y1, int block_x, int block_y) {
    // Written without branches in the row so that the compiler can handle several
    // pixels at once: every pixel of the row is stored, most with what it held.
    bool changed = false;
    const int count = x1 - x0 + 1;
    for (int y = y0; y <= y1; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        const float px = static_cast<float>(x0) + 0.5f;
        const std::size_t start =
            static_cast<std::size_t>(y - first_row_) * static_cast<std::size_t>(size_) + static_cast<std::size_t>(x0);
        float* depth = depth_.data() + start;
        std::uint32_t* triangles = triangles_.data() + start;
        const float e0 = s.edges[0].at(px, py), e1 = s.edges[1].at(px, py), e2 = s.edges[2].at(px, py);
        const float z0 = s.depth.at(px, py);
        int nearer = 0;
        for (int i = 0; i < count; ++i) {
            const auto fi = static_cast<float>(i);
            const bool inside = (e0 + s.edges[0].a * fi >= 0) & (e1 + s.edges[1].a * fi >= 0) &
                                (e2 + s.edges[2].a * fi >= 0);
            const float z = z0 + s.depth.a * fi;
            const bool shows = inside & (z < depth[i]);
            depth[i] = shows ? z : depth[i];
            triangles[i] = shows ? s.triangle : triangles[i];
            nearer |= static_cast<int>(shows);
        }
        changed = changed || nearer != 0;
    }
    if (changed) refresh(block_x, block_y);
}

// The farthest depth of a leaf block after it changed, carried up while it changes.
void DepthRaster::refresh(int block_x, int block_y) {
    const int x0 = block_x * leaf_size, y0 = std::max(block_y * leaf_size, first_row_);
    const int x1 = std::min(x0 + leaf_size, size_), y1 = std::min(block_y * leaf_size + leaf_size, end_row_);
    float farthest = -far_away;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            farthest = std::max(farthest, depth_[static_cast<std::size_t>(y - first_row_) * static_cast<std::size_t>(size_) +
                                                 static_cast<std::size_t>(x)]);
    for (int level = levels_ - 1;; --level) {
        auto& blocks = farthest_[static_cast<std::size_t>(level)];
        float& stored = blocks[(static_cast<std::size_t>(block_y) << level) + static_cast<std::size_t>(block_x)];
        if (stored == farthest || level == 0) {
            stored = farthest;
            return;
        }
        stored = farthest;
        block_x /= 2, block_y /= 2;
        const std::size_t up = static_cast<std::size_t>(level);  // the level of the four quarters
        const auto& quarters = farthest_[up];
        const std::size_t row = static_cast<std::size_t>(2 * block_y) << level;
        const std::size_t next_row = static_cast<std::size_t>(2 * block_y + 1) << level;
        const auto column = static_cast<std::size_t>(2 * block_x);
        farthest = std::max(std::max(quarters[row + column], quarters[row + column + 1]),
                            std::max(quarters[next_row + column], quarters[next_row + column + 1]));
    }
}

}  // namespace kadrun::nexa_render
