// The depth buffer against a plain one that tests every triangle at every pixel: the
// blocks that turn triangles away early must never turn away one that shows, and bands
// of rows drawn apart must give the same pixels as the whole picture.

#include <gtest/gtest.h>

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

TEST(DepthRaster, MatchesAPlainDepthBufferWholeAndInBands) {
    const auto triangles = random_triangles(600);
    const auto expected = plain_depth_buffer(triangles);

    DepthRaster whole(size, 0, size), top(size, 0, 40), bottom(size, 40, size);
    for (std::uint32_t i = 0; i < triangles.size(); ++i)
        for (DepthRaster* raster : {&whole, &top, &bottom}) raster->draw(triangles[i][0], triangles[i][1], triangles[i][2], i);

    // Pixels exactly on an edge may fall either way with rounding; anything more is a
    // triangle turned away that shows.
    std::size_t differ = 0, covered = 0;
    for (std::size_t p = 0; p < expected.size(); ++p) {
        differ += whole.triangles()[p] != expected[p];
        covered += expected[p] != DepthRaster::no_triangle;
    }
    EXPECT_GT(covered, expected.size() * 9 / 10);
    EXPECT_LE(differ, expected.size() / 200) << differ << " of " << expected.size() << " pixels differ";

    // The bands hold exactly the rows of the whole.
    std::vector<std::uint32_t> joined(top.triangles());
    joined.insert(joined.end(), bottom.triangles().begin(), bottom.triangles().end());
    EXPECT_EQ(joined, whole.triangles());
}

TEST(DepthRaster, TrianglesWithoutAreaOrNotFiniteDrawNothing) {
    DepthRaster raster(size, 0, size);
    raster.draw({1, 1, 0}, {50, 50, 0}, {90, 90, 0}, 1);                   // on one line
    raster.draw({1, 1, 0}, {90, 1, 0}, {1, INFINITY, 0}, 2);                // a point at infinity
    raster.draw({1, 1, NAN}, {90, 1, 0}, {1, 90, 0}, 3);                    // a depth that is no number
    raster.draw({-1e30f, -1e30f, 0}, {1e30f, -1e30f, 0}, {0, 1e30f, 0}, 4);  // far too large
    for (const auto t : raster.triangles()) ASSERT_TRUE(t == DepthRaster::no_triangle || t == 4u) << t;
}

}  // namespace
}  // namespace torvex::render_tests
