// The depth buffer against plain ones that test every triangle at every pixel: its sums
// must place the triangles where barycentric weights do, and what turns triangles away
// early (the outline, the bound planes, the blocks), and the order in which they are
// drawn, must never change a pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "depth_raster.hpp"

namespace torvex::render_tests {
namespace {

using kadrun::nexa_render::DepthRaster;
using kadrun::nexa_render::ScreenPoint;

constexpr int size = 97;  // not a power of two, so that blocks stick out of the picture

std::vector<std::array<ScreenPoint, 3>> random_triangles(std::size_t count) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-10, size + 10), depth(0, 100);
    std::vector<std::array<ScreenPoint, 3>> triangles(count);
    for (auto& t : triangles)
        for (auto& p : t) p = {place(random), place(random), depth(random)};
    return triangles;
}

// The nearest triangle over each pixel centre, by testing all of them.
std::vector<std::uint32_t> plain_depth_buffer(const std::vector<std::array<ScreenPoint, 3>>& triangles) {
    std::vector<float> depth(size * size, INFINITY);
    std::vector<std::uint32_t> shown(size * size, DepthRaster::no_triangle);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
        auto [a, b, c] = triangles[i];
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area < 0) std::swap(b, c);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const auto edge = [&](ScreenPoint p, ScreenPoint q) { return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x); };
                const float wa = edge(b, c), wb = edge(c, a), wc = edge(a, b);
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const float z = (wa * a.depth + wb * b.depth + wc * c.depth) / (wa + wb + wc);
                if (z < depth[y * size + x]) depth[y * size + x] = z, shown[y * size + x] = i;
            }
    }
    return shown;
}

TEST(DepthRaster, MatchesAPlainDepthBuffer) {
    const auto triangles = random_triangles(600);
    const auto expected = plain_depth_buffer(triangles);

    DepthRaster raster(size);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) raster.draw(triangles[i][0], triangles[i][1], triangles[i][2], i);

    // Pixels exactly on an edge may fall either way with rounding; anything more is a
    // triangle turned away that shows.
    std::size_t differ = 0, covered = 0;
    for (std::size_t p = 0; p < expected.size(); ++p) {
        differ += raster.triangles()[p] != expected[p];
        covered += expected[p] != DepthRaster::no_triangle;
    }
    EXPECT_GT(covered, expected.size() * 9 / 10);
    EXPECT_LE(differ, expected.size() / 200) << differ << " of " << expected.size() << " pixels differ";
}

// The same sums as the buffer at every pixel of every triangle, with no block turned
// away: what any drawing order and any culling must give exactly.
std::vector<std::uint32_t> every_pixel_buffer(int picture, const std::vector<std::array<ScreenPoint, 3>>& triangles) {
    const auto pixels = static_cast<std::size_t>(picture * picture);
    std::vector<float> depth(pixels, INFINITY);
    std::vector<std::uint32_t> shown(pixels, DepthRaster::no_triangle);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) {
        kadrun::nexa_render::PixelPlanes planes;
        if (!kadrun::nexa_render::PixelPlanes::make(triangles[i][0], triangles[i][1], triangles[i][2], planes)) continue;
        for (int y = 0; y < picture; ++y)
            for (int x = 0; x < picture; ++x) {
                const float px = kadrun::nexa_render::PixelPlanes::centre(x), py = kadrun::nexa_render::PixelPlanes::centre(y);
                const auto p = static_cast<std::size_t>(y * picture + x);
                if (planes.covers(px, py) && planes.depth_at(px, py) < depth[p]) depth[p] = planes.depth_at(px, py), shown[p] = i;
            }
    }
    return shown;
}

// Many layers of triangles inside a disc of a larger picture, so that the outline
// leaves the corners out and the blocks and their bound planes turn most triangles away:
// random ones (a rough surface) and ones lying on two tilted planes (a smooth one, which
// the bound planes follow closely), some coming twice under two numbers so that ties
// are decided. Drawn forwards and backwards, the buffer must give exactly what testing
// every triangle at every pixel gives.
TEST(DepthRaster, InAnyOrderGivesExactlyTheEveryPixelBuffer) {
    constexpr int picture = 150;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> angle(0, 6.2831853f), radius(0, 60), depth(0, 100), offset(0, 30);
    std::bernoulli_distribution on_plane(0.3), twice(0.1);
    std::vector<std::array<ScreenPoint, 3>> triangles;
    while (triangles.size() < 6000) {
        std::array<ScreenPoint, 3> t;
        const bool plane = on_plane(random);
        const float behind = offset(random);
        for (auto& p : t) {
            const float a = angle(random), r = radius(random);
            p = {75 + r * std::cos(a), 75 + r * std::sin(a), depth(random)};
            // Two planes meeting in a ridge down the middle, and layers behind them.
            if (plane) p.depth = 10 + 0.4f * std::abs(p.x - 75) + 0.1f * p.y + (triangles.size() % 3 == 0 ? 0 : behind);
        }
        triangles.push_back(t);
        if (twice(random)) triangles.push_back({t[1], t[2], t[0]});
    }
    const auto expected = every_pixel_buffer(picture, triangles);

    kadrun::nexa_render::Outline outline(picture);
    for (const auto& t : triangles)
        for (const auto& p : t) outline.add(p);
    DepthRaster forwards(picture), backwards(picture);
    forwards.limit_to(outline);
    backwards.limit_to(outline);
    for (std::uint32_t i = 0; i < triangles.size(); ++i) forwards.draw(triangles[i][0], triangles[i][1], triangles[i][2], i);
    for (auto i = static_cast<std::uint32_t>(triangles.size()); i-- > 0;)
        backwards.draw(triangles[i][0], triangles[i][1], triangles[i][2], i);

    EXPECT_EQ(forwards.triangles(), expected);
    EXPECT_EQ(backwards.triangles(), expected);
    EXPECT_EQ(expected.front(), DepthRaster::no_triangle);
    EXPECT_NE(expected[75 * picture + 75], DepthRaster::no_triangle);
}

// The outline must hold every pixel centre that a triangle between its corners covers,
// and should leave out what lies well away from them; a corner outside the picture
// gives up and holds every pixel.
TEST(Outline, HoldsEveryCoveredPixelAndLittleElse) {
    constexpr int picture = 64;
    using kadrun::nexa_render::Outline;
    using kadrun::nexa_render::PixelPlanes;
    const struct {
        const char* name;
        std::vector<ScreenPoint> corners;
        bool everywhere;
    } cases[] = {
        {"nothing", {}, false},
        {"a thin triangle", {{10.2f, 3.7f, 0}, {50.9f, 40.1f, 0}, {12.5f, 44.0f, 0}}, false},
        {"a hexagon of corners",
         {{32, 5, 0}, {55, 18, 0}, {55, 45, 0}, {32, 58, 0}, {9, 45, 0}, {9, 18, 0}, {30, 30, 0}, {33.3f, 31.7f, 0}},
         false},
        {"a point", {{20.5f, 20.5f, 0}}, false},
        {"a corner above the picture", {{10, -5, 0}, {50, 40, 0}, {12, 44, 0}}, true},
        {"a corner far to the right", {{10, 5, 0}, {500, 40, 0}, {12, 44, 0}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Outline outline(picture);
        for (const auto& p : c.corners) outline.add(p);
        const auto spans = outline.spans();
        ASSERT_EQ(spans.size(), std::size_t{picture});
        for (int y = 0; y < picture; ++y) {
            const auto span = spans[static_cast<std::size_t>(y)];
            for (int x = 0; x < picture; ++x) {
                const bool inside = x >= span.first && x <= span.last;
                const float px = PixelPlanes::centre(x), py = PixelPlanes::centre(y);
                if (c.everywhere) {
                    EXPECT_TRUE(inside) << x << "," << y;
                    continue;
                }
                // Covered by a triangle between any three corners: inside.
                bool covered = false;
                for (std::size_t i = 0; i < c.corners.size() && !covered; ++i)
                    for (std::size_t j = i + 1; j < c.corners.size() && !covered; ++j)
                        for (std::size_t k = j + 1; k < c.corners.size() && !covered; ++k) {
                            PixelPlanes planes;
                            covered = PixelPlanes::make(c.corners[i], c.corners[j], c.corners[k], planes) &&
                                      planes.covers(px, py);
                        }
                EXPECT_TRUE(inside || !covered) << x << "," << y;
                // Farther than four pixels from every corner's box: outside.
                float left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
                for (const auto& p : c.corners)
                    left = std::min(left, p.x), right = std::max(right, p.x), top = std::min(top, p.y),
                    bottom = std::max(bottom, p.y);
                const bool far = px < left - 4 || px > right + 4 || py < top - 4 || py > bottom + 4;
                EXPECT_FALSE(inside && far) << x << "," << y;
            }
        }
    }
}

TEST(DepthRaster, TrianglesWithoutAreaOrNotFiniteDrawNothing) {
    DepthRaster raster(size);
    raster.draw({1, 1, 0}, {50, 50, 0}, {90, 90, 0}, 1);                   // on one line
    raster.draw({1, 1, 0}, {90, 1, 0}, {1, INFINITY, 0}, 2);                // a point at infinity
    raster.draw({1, 1, NAN}, {90, 1, 0}, {1, 90, 0}, 3);                    // a depth that is no number
    raster.draw({-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}, 4);  // far too large
    for (const auto t : raster.triangles()) ASSERT_TRUE(t == DepthRaster::no_triangle || t == 4u) << t;
}

}  // namespace
}  // namespace torvex::render_tests
