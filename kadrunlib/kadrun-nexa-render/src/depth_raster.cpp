#include "depth_raster.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace kadrun::nexa_render {
namespace {

constexpr int bound_levels_below = 4;  // the coarsest bound blocks: 128x128 pixels, sixteen leaves across
constexpr float far_away = std::numeric_limits<float>::infinity();
// Beyond this distance from the picture, in pixels, rounding is not worth bounding: such
// triangles skip the bound planes and go straight to the blocks.
constexpr float bounded_reach = 1e6f;

// Finite points that span some area: anything else draws nothing.
bool drawable(ScreenPoint a, ScreenPoint b, ScreenPoint c, float& area) {
    for (const ScreenPoint& p : {a, b, c})
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.depth)) return false;
    area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return area != 0 && std::isfinite(area);
}

PixelPlanes::Plane edge_through(ScreenPoint from, ScreenPoint to) {
    PixelPlanes::Plane e{from.y - to.y, to.x - from.x, 0};
    e.c = -(e.a * from.x + e.b * from.y);
    return e;
}

}  // namespace

bool PixelPlanes::make(ScreenPoint a, ScreenPoint b, ScreenPoint c, PixelPlanes& planes) {
    float area = 0;
    if (!drawable(a, b, c, area)) return false;
    if (area < 0) std::swap(b, c), area = -area;
    planes.edges[0] = edge_through(b, c);  // weight of a
    planes.edges[1] = edge_through(c, a);  // weight of b
    planes.edges[2] = edge_through(a, b);  // weight of c
    const float inverse = 1 / area;
    const auto& e = planes.edges;
    planes.depth.a = (e[0].a * a.depth + e[1].a * b.depth + e[2].a * c.depth) * inverse;
    planes.depth.b = (e[0].b * a.depth + e[1].b * b.depth + e[2].b * c.depth) * inverse;
    planes.depth.c = (e[0].c * a.depth + e[1].c * b.depth + e[2].c * c.depth) * inverse;
    planes.nearest = std::min({a.depth, b.depth, c.depth});
    return true;
}

// One triangle as the blocks test it: its sums at the pixels, the pixels of its bounding
// box clipped to the picture, and its depth plane at its corners for the bound planes.
// Both planes are linear, so inside the triangle their difference is never less than its
// least value at the corners; the slack covers the rounding of the sums, at the corners
// and at the pixels, and the pixel centres that the edge sums let in just outside it.
struct DepthRaster::Triangle {
    PixelPlanes planes;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, inclusive
    std::uint32_t number = 0;
    float x[3] = {}, y[3] = {}, z[3] = {};
    float reach = 0;   // how far from the origin the corners lie, at least the picture's size
    float slopes = 0;  // of the depth plane
    float offset = 0;
    bool bounded = false;  // whether the corners are fit for the bound planes at all

    void place_corners(const ScreenPoint (&corners)[3], int size) {
        reach = static_cast<float>(size);
        for (int i = 0; i < 3; ++i) {
            x[i] = corners[i].x, y[i] = corners[i].y, z[i] = planes.depth.at(x[i], y[i]);
            reach = std::max({reach, std::abs(x[i]), std::abs(y[i])});
        }
        slopes = std::abs(planes.depth.a) + std::abs(planes.depth.b);
        offset = std::abs(planes.depth.c);
        bounded = reach < bounded_reach && std::isfinite(z[0]) && std::isfinite(z[1]) && std::isfinite(z[2]);
    }
    // Whether the triangle lies behind the plane a*x + b*y + c over the pixel centres from
    // (left, top) to (right, bottom): either all of it does, judged at its corners, or the
    // part in that rectangle does, judged at the rectangle's corner where the difference
    // is least. Every sum is taken and the answers combined without branches, which is
    // faster here than stopping early. An infinite `c` hides nothing.
    bool behind(float a, float b, float c, float left, float top, float right, float bottom) const {
        const float both = slopes + std::abs(a) + std::abs(b);
        const float slack = 1e-5f * (both * reach + offset + std::abs(c)) + both * (1e-5f * reach + 1e-3f);
        const float px = planes.depth.a > a ? left : right, py = planes.depth.b > b ? top : bottom;
        const bool rectangle = z_at(px, py) - (a * px + (b * py + c)) > slack;
        const bool first = z[0] - (a * x[0] + (b * y[0] + c)) > slack;
        const bool second = z[1] - (a * x[1] + (b * y[1] + c)) > slack;
        const bool third = z[2] - (a * x[2] + (b * y[2] + c)) > slack;
        return bounded & (rectangle | (first & second & third));
    }
    // Whether the triangle covers no pixel centre of the rectangle from (left, top) to
    // (right, bottom): it holds none, or lies apart from the box, or wholly outside one
    // edge, judged where the edge's sum is largest, as the blocks are.
    bool misses(float left, float top, float right, float bottom) const {
        const auto& e = planes.edges;
        const float box_left = PixelPlanes::centre(x0), box_right = PixelPlanes::centre(x1);
        const float box_top = PixelPlanes::centre(y0), box_bottom = PixelPlanes::centre(y1);
        const bool apart = (left > right) | (box_right < left) | (box_left > right) | (box_bottom < top) |
                           (box_top > bottom);
        const bool outside0 = e[0].at(e[0].a > 0 ? right : left, e[0].b > 0 ? bottom : top) < 0;
        const bool outside1 = e[1].at(e[1].a > 0 ? right : left, e[1].b > 0 ? bottom : top) < 0;
        const bool outside2 = e[2].at(e[2].a > 0 ? right : left, e[2].b > 0 ? bottom : top) < 0;
        return apart | outside0 | outside1 | outside2;
    }
    float z_at(float px, float py) const { return planes.depth.at(px, py); }
};

DepthRaster::BoundPlanes::BoundPlanes(std::size_t blocks)
    : a(blocks), b(blocks), c(blocks), left(blocks), top(blocks), right(blocks), bottom(blocks), changed(blocks, 0) {
    for (std::size_t i = 0; i < blocks; ++i) clear(i);
}

void DepthRaster::BoundPlanes::clear(std::size_t block) {
    a[block] = 0, b[block] = 0, c[block] = far_away;
    left[block] = far_away, top[block] = far_away, right[block] = -far_away, bottom[block] = -far_away;
}

DepthRaster::DepthRaster(int size)
    : size_(size),
      depth_(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), far_away),
      triangles_(depth_.size(), no_triangle),
      reachable_(depth_.size(), 1) {
    int padded = leaf_size;
    levels_ = 1;
    while (padded < size) padded *= 2, ++levels_;
    bound_level_ = std::max(0, levels_ - 1 - bound_levels_below);
    farthest_.resize(static_cast<std::size_t>(levels_));
    // Blocks wholly outside the picture hold nothing and never hold anything back.
    for (int level = 0; level < levels_; ++level) {
        const int blocks = 1 << level;
        farthest_[static_cast<std::size_t>(level)].resize(static_cast<std::size_t>(blocks) * static_cast<std::size_t>(blocks));
        for (int y = 0; y < blocks; ++y)
            for (int x = 0; x < blocks; ++x)
                farthest(level, x, y) = x * block_size(level) >= size || y * block_size(level) >= size ? -far_away : far_away;
    }
    for (int level = bound_level_; level < levels_; ++level) bounds_.emplace_back(std::size_t{1} << (2 * level));
}

void DepthRaster::limit_to(const Outline& outline) {
    const auto spans = outline.spans();
    for (int y = 0; y < size_; ++y) {
        const Outline::Span span = spans[static_cast<std::size_t>(y)];
        for (int x = 0; x < size_; ++x)
            if (x < span.first || x > span.last) {
                reachable_[pixel(x, y)] = 0;
                depth_[pixel(x, y)] = -far_away;  // holds no block back
            }
    }
    const int leaves = (size_ + leaf_size - 1) / leaf_size;
    for (int y = 0; y < leaves; ++y)
        for (int x = 0; x < leaves; ++x) refresh(x, y);
}

// Pixel centres inside the bounding box, clipped to the picture; false when none.
bool DepthRaster::box_of(ScreenPoint a, ScreenPoint b, ScreenPoint c, int size, Triangle& t) {
    const float last = static_cast<float>(size - 1);
    const float left = std::ceil(std::min({a.x, b.x, c.x}) - 0.5f), right = std::floor(std::max({a.x, b.x, c.x}) - 0.5f);
    const float top = std::ceil(std::min({a.y, b.y, c.y}) - 0.5f), bottom = std::floor(std::max({a.y, b.y, c.y}) - 0.5f);
    if (left > last || top > last || right < 0 || bottom < 0 || left > right || top > bottom) return false;
    t.x0 = static_cast<int>(std::max(left, 0.0f)), t.y0 = static_cast<int>(std::max(top, 0.0f));
    t.x1 = static_cast<int>(std::min(right, last)), t.y1 = static_cast<int>(std::min(bottom, last));
    return true;
}

bool DepthRaster::behind_bound(const Triangle& t, int level, int x0, int y0, int x1, int y1, int block_x,
                               int block_y) const {
    const BoundPlanes& bound = bounds(level);
    const std::size_t i = block(level, block_x, block_y);
    const bool behind = t.behind(bound.a[i], bound.b[i], bound.c[i], PixelPlanes::centre(x0), PixelPlanes::centre(y0),
                                 PixelPlanes::centre(x1), PixelPlanes::centre(y1));
    const bool misses = t.misses(bound.left[i], bound.top[i], bound.right[i], bound.bottom[i]);
    return behind & misses;
}

void DepthRaster::draw(ScreenPoint a, ScreenPoint b, ScreenPoint c, std::uint32_t triangle) {
    Triangle t;
    if (!PixelPlanes::make(a, b, c, t.planes) || !box_of(a, b, c, size_, t)) return;
    if (++drawn_ >= next_fit_) {
        // Often at first, while the picture fills; the fits only ever tighten.
        fit_bounds();
        next_fit_ = drawn_ + std::min<std::uint64_t>(drawn_, 1 << 18);
    }
    t.number = triangle;
    t.place_corners({a, b, c}, size_);
    const int extent = std::max(t.x1 - t.x0, t.y1 - t.y0) + 1;
    if (extent <= block_size(bound_level_) / 2) {
        // A small triangle starts from the smallest blocks that hold its box, two by two
        // at most.
        int level = levels_ - 1;
        while (level > bound_level_ && block_size(level) < extent) --level;
        const int shift = std::countr_zero(static_cast<unsigned>(block_size(level)));
        for (int y = t.y0 >> shift; y <= t.y1 >> shift; ++y)
            for (int x = t.x0 >> shift; x <= t.x1 >> shift; ++x) visit(t, level, x, y);
        return;
    }
    const int size = block_size(bound_level_);
    const int shift = std::countr_zero(static_cast<unsigned>(size));
    for (int y = t.y0 >> shift; y <= t.y1 >> shift; ++y) {
        const int top = std::max(t.y0, y * size), bottom = std::min(t.y1, y * size + size - 1);
        for (int x = t.x0 >> shift; x <= t.x1 >> shift; ++x) {
            const int left = std::max(t.x0, x * size), right = std::min(t.x1, x * size + size - 1);
            if (!behind_bound(t, bound_level_, left, top, right, bottom, x, y)) visit(t, bound_level_, x, y);
        }
    }
}

void DepthRaster::visit(const Triangle& t, int level, int block_x, int block_y) {
    const int size = block_size(level);
    const int x0 = std::max(t.x0, block_x * size), x1 = std::min(t.x1, block_x * size + size - 1);
    const int y0 = std::max(t.y0, block_y * size), y1 = std::min(t.y1, block_y * size + size - 1);
    const float far = farthest(level, block_x, block_y);
    const PixelPlanes& planes = t.planes;
    if (x0 > x1 || y0 > y1 || planes.nearest > far) return;
    // Each sum grows with x and with y the way its factors do, rounding included, so its
    // least and largest over the block's pixel centres are at corners: a depth behind
    // `far` where it is least is behind it at every centre, and an edge below zero where
    // it is largest is below zero at every centre.
    const auto corner = [&](const PixelPlanes::Plane& p, bool largest) {
        return std::pair{PixelPlanes::centre((p.a > 0) == largest ? x1 : x0),
                         PixelPlanes::centre((p.b > 0) == largest ? y1 : y0)};
    };
    const auto [least_x, least_y] = corner(planes.depth, false);
    if (planes.depth_at(least_x, least_y) > far) return;
    for (const auto& e : planes.edges) {
        const auto [x, y] = corner(e, true);
        if (e.at(x, y) < 0) return;
    }
    if (level > bound_level_ && behind_bound(t, level, x0, y0, x1, y1, block_x, block_y)) return;
    if (level == levels_ - 1) {
        fill_leaf(t, x0, y0, x1, y1, block_x, block_y);
        return;
    }
    // Only the quarters that the triangle's bounding box reaches.
    const int half = size / 2;
    const int first_x = x0 < block_x * size + half ? 0 : 1, last_x = x1 < block_x * size + half ? 0 : 1;
    const int first_y = y0 < block_y * size + half ? 0 : 1, last_y = y1 < block_y * size + half ? 0 : 1;
    for (int qy = first_y; qy <= last_y; ++qy)
        for (int qx = first_x; qx <= last_x; ++qx) visit(t, level + 1, 2 * block_x + qx, 2 * block_y + qy);
}

void DepthRaster::fill_leaf(const Triangle& t, int x0, int y0, int x1, int y1, int block_x, int block_y) {
    // The sums of PixelPlanes::covers and depth_at, written without branches in the row
    // so that the compiler can handle several pixels at once: every pixel of the row is
    // stored, most with what it held. A pixel left out holds the least depth of all and
    // is never covered, but is skipped all the same.
    const auto& e = t.planes.edges;
    const auto& d = t.planes.depth;
    const float nearest = t.planes.nearest;
    const std::uint32_t triangle = t.number;
    const float first = PixelPlanes::centre(x0);
    const int count = x1 - x0 + 1;
    bool changed = false;
    for (int y = y0; y <= y1; ++y) {
        const float py = PixelPlanes::centre(y);
        const std::size_t start = pixel(x0, y);
        float* depth = depth_.data() + start;
        std::uint32_t* triangles = triangles_.data() + start;
        const std::uint8_t* reachable = reachable_.data() + start;
        const float r0 = e[0].b * py + e[0].c, r1 = e[1].b * py + e[1].c, r2 = e[2].b * py + e[2].c;
        const float rz = d.b * py + d.c;
        int nearer = 0;
        for (int i = 0; i < count; ++i) {
            const float px = first + static_cast<float>(i);
            const bool inside = (e[0].a * px + r0 >= 0) & (e[1].a * px + r1 >= 0) & (e[2].a * px + r2 >= 0) &
                                (reachable[i] != 0);
            const float plane = d.a * px + rz;
            const float z = plane < nearest ? nearest : plane;
            const bool shows = inside & ((z < depth[i]) | ((z == depth[i]) & (triangle < triangles[i])));
            depth[i] = shows ? z : depth[i];
            triangles[i] = shows ? triangle : triangles[i];
            nearer |= static_cast<int>(shows);
        }
        changed = changed || nearer != 0;
    }
    if (!changed) return;
    for (int level = levels_ - 1; level >= bound_level_; --level) {
        const int up = levels_ - 1 - level;
        bounds_[static_cast<std::size_t>(level - bound_level_)].changed[block(level, block_x >> up, block_y >> up)] = 1;
    }
    refresh(block_x, block_y);
}

// The farthest depth of a leaf block after it changed, carried up while it changes.
void DepthRaster::refresh(int block_x, int block_y) {
    const int x0 = block_x * leaf_size, y0 = block_y * leaf_size;
    const int x1 = std::min(x0 + leaf_size, size_), y1 = std::min(y0 + leaf_size, size_);
    float far = -far_away;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) far = std::max(far, depth_[pixel(x, y)]);
    for (int level = levels_ - 1;; --level) {
        float& stored = farthest(level, block_x, block_y);
        if (stored == far || level == 0) {
            stored = far;
            return;
        }
        stored = far;
        block_x /= 2, block_y /= 2;
        const int x = 2 * block_x, y = 2 * block_y;  // the four quarters, at `level`
        far = std::max(std::max(farthest(level, x, y), farthest(level, x + 1, y)),
                       std::max(farthest(level, x, y + 1), farthest(level, x + 1, y + 1)));
    }
}

void DepthRaster::fit_bounds() {
    for (int level = bound_level_; level < levels_; ++level) {
        auto& changed = bounds_[static_cast<std::size_t>(level - bound_level_)].changed;
        const int blocks = 1 << level;
        for (int y = 0; y < blocks; ++y)
            for (int x = 0; x < blocks; ++x)
                if (changed[block(level, x, y)]) fit_bound(level, x, y), changed[block(level, x, y)] = 0;
    }
}

// The least-squares plane through the block's depths, moved back until no depth lies
// behind it; the pixels still empty go into the rectangle instead. Sums in double; the
// plane is kept in floats, and its offset is taken after its slopes are rounded, so that
// it bounds the depths as stored.
void DepthRaster::fit_bound(int level, int block_x, int block_y) {
    BoundPlanes& bound = bounds_[static_cast<std::size_t>(level - bound_level_)];
    const std::size_t at = block(level, block_x, block_y);
    bound.clear(at);
    const int size = block_size(level);
    const int x0 = block_x * size, y0 = block_y * size;
    const int x1 = std::min(x0 + size, size_), y1 = std::min(y0 + size, size_);
    const double cx = x0 + size / 2.0, cy = y0 + size / 2.0;
    double n = 0, sx = 0, sy = 0, sz = 0, sxx = 0, syy = 0, sxy = 0, sxz = 0, syz = 0;
    int empty_left = x1, empty_top = y1, empty_right = -1, empty_bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t p = pixel(x, y);
            if (!reachable_[p]) continue;
            const double z = depth_[p];
            if (!std::isfinite(z)) {
                empty_left = std::min(empty_left, x), empty_right = std::max(empty_right, x);
                empty_top = std::min(empty_top, y), empty_bottom = std::max(empty_bottom, y);
                continue;
            }
            const double u = PixelPlanes::centre(x) - cx, v = PixelPlanes::centre(y) - cy;
            n += 1, sx += u, sy += v, sz += z, sxx += u * u, syy += v * v, sxy += u * v, sxz += u * z, syz += v * z;
        }
    if (n == 0) return;
    // Solve the normal equations for z = a*u + b*v + c by Cramer's rule; a block too thin
    // for a slope gets a level plane. Only how tight the bound is depends on this.
    const auto det3 = [](double m00, double m01, double m02, double m10, double m11, double m12, double m20, double m21,
                         double m22) {
        return m00 * (m11 * m22 - m12 * m21) - m01 * (m10 * m22 - m12 * m20) + m02 * (m10 * m21 - m11 * m20);
    };
    const double det = det3(sxx, sxy, sx, sxy, syy, sy, sx, sy, n);
    float a = 0, b = 0;
    if (std::abs(det) > 1e-9 * n * n * n) {
        a = static_cast<float>(det3(sxz, sxy, sx, syz, syy, sy, sz, sy, n) / det);
        b = static_cast<float>(det3(sxx, sxz, sx, sxy, syz, sy, sx, sz, n) / det);
        if (!std::isfinite(a) || !std::isfinite(b)) a = 0, b = 0;
    }
    double offset = -std::numeric_limits<double>::infinity();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::size_t p = pixel(x, y);
            if (!reachable_[p] || !std::isfinite(depth_[p])) continue;
            offset = std::max(offset, static_cast<double>(depth_[p]) - double{a} * PixelPlanes::centre(x) -
                                          double{b} * PixelPlanes::centre(y));
        }
    auto c = static_cast<float>(offset);
    if (static_cast<double>(c) < offset) c = std::nextafter(c, far_away);
    if (!std::isfinite(c)) return;
    bound.a[at] = a, bound.b[at] = b, bound.c[at] = c;
    if (empty_right >= 0) {
        bound.left[at] = PixelPlanes::centre(empty_left), bound.right[at] = PixelPlanes::centre(empty_right);
        bound.top[at] = PixelPlanes::centre(empty_top), bound.bottom[at] = PixelPlanes::centre(empty_bottom);
    }
}

}  // namespace kadrun::nexa_render
