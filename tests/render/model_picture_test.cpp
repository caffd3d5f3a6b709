// Draws a generated cube with a two-bone skeleton through the nexa-render program and
// looks at the PNG it writes: its size, the background at the corners, the cube's faces
// filled and shaded apart, the bones where they project, and the same bytes every time.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "kadrun/nexa_render/picture.hpp"
#include "view_projection.hpp"
#include "render_test_support.hpp"
#include "temp_folder.hpp"

namespace torvex::render_tests {
namespace {

using namespace torvex::testing;
using kadrun::nexa_render::Vec3;

constexpr int picture_size = 200;

// A unit cube around the origin: 8 corners, two triangles per side.
ExpectedNode cube_mesh(std::uint64_t hash) {
    std::vector<std::array<float, 3>> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    const std::vector<std::uint8_t> faces{0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                          2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return {"mesh", hash, {bytes_of("ul", {0}), bytes_of("mi", {0}), vectors<3>("vp", corners), bytes_of("f", faces)}, {}};
}

// The first bone stands on the front side's centre and turns a quarter about z; the second
// has only a local offset (along x), which that turn points up the front side.
ExpectedNode two_bones(std::uint64_t skel, std::uint64_t first) {
    const float half = std::sqrt(0.5f);
    ExpectedNode base{"bone", first,
                  {strings("n", {"base"}), ints32("p", {-1}), vectors<3>("wp", {{0, 0, 0.5f}}),
                   vectors<4>("wr", {{0, 0, half, half}})},
                  {}};
    ExpectedNode tip{"bone", first + 1,
                 {strings("n", {"tip"}), ints32("p", {0}), vectors<3>("lp", {{0.4f, 0, 0}}),
                  vectors<4>("lr", {{0, 0, 0, 1}})},
                 {}};
    return {"skel", skel, {}, {base, tip}};
}

EncodedNexa cube_file(bool with_mesh, bool with_bones) {
    ExpectedNode modl{"modl", nexa_root_hash + 1, {}, {}};
    if (with_bones) modl.children.push_back(two_bones(nexa_root_hash + 2, nexa_root_hash + 3));
    if (with_mesh) modl.children.push_back(cube_mesh(nexa_root_hash + 5));
    return encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {modl}}});
}

class ModelPicture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(render_tool().empty()) << "NEXA_RENDER_BINARY is not set"; }
    ChildRun render(const std::vector<std::string>& args) { return run_process(render_tool(), args); }
    std::string input(const std::string& name, const EncodedNexa& file) { return scratch_.write(name, file.bytes); }

    testing::TempFolder scratch_;
};

// Where a point of the cube's box lands in the picture.
std::pair<int, int> pixel_of(Vec3 point) {
    const auto view = kadrun::nexa_render::ThreeQuarterView::fitted({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, picture_size);
    const auto p = view.project(point);
    return {static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y))};
}

std::array<std::uint8_t, 3> rgb(kadrun::nexa_render::Rgb c) { return {c.r, c.g, c.b}; }

TEST_F(ModelPicture, CubeWithSkeleton) {
    const std::string cube = input("cube.nexa", cube_file(true, true));
    const auto result = render({cube, "--size", std::to_string(picture_size)});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, scratch_.file("cube.png") + "\n");
    const auto png = decode_png(scratch_.file("cube.png"));
    ASSERT_TRUE(png) << "the picture does not decode as PNG";
    ASSERT_EQ(png->width, picture_size);
    ASSERT_EQ(png->height, picture_size);

    const auto background = rgb(kadrun::nexa_render::background_colour);
    const auto bone = rgb(kadrun::nexa_render::bone_colour);
    for (const auto& [x, y] : {std::pair{0, 0}, {picture_size - 1, 0}, {0, picture_size - 1}, {picture_size - 1, picture_size - 1}})
        EXPECT_EQ(png->at(x, y), background) << "corner " << x << "," << y;

    // The three sides the view shows (top, right, front), away from the bones: filled,
    // and each in its own shade because each faces the light differently.
    std::set<std::array<std::uint8_t, 3>> shades;
    for (const Vec3 point : {Vec3{0.1f, 0.5f, -0.1f}, Vec3{0.5f, -0.1f, -0.2f}, Vec3{-0.3f, -0.3f, 0.5f}}) {
        const auto [x, y] = pixel_of(point);
        const auto colour = png->at(x, y);
        EXPECT_NE(colour, background) << "the cube does not cover " << x << "," << y;
        EXPECT_NE(colour, bone) << x << "," << y;
        shades.insert(colour);
    }
    EXPECT_EQ(shades.size(), 3u) << "the visible sides are not shaded apart";
    // Just left of the box's outline (its front left edge) the background shows again.
    const auto [edge_x, edge_y] = pixel_of({-0.5f, 0, 0.5f});
    EXPECT_NE(png->at(edge_x + 3, edge_y), background);
    EXPECT_EQ(png->at(edge_x - 3, edge_y), background);

    // Both joints, the second one placed through the first one's turn, and the middle of
    // the bone between them.
    for (const Vec3 joint : {Vec3{0, 0, 0.5f}, Vec3{0, 0.4f, 0.5f}, Vec3{0, 0.2f, 0.5f}}) {
        const auto [x, y] = pixel_of(joint);
        EXPECT_EQ(png->at(x, y), bone) << "no bone at " << x << "," << y;
    }

    // A second render of the same file gives the same bytes.
    const auto again = render({cube, "--size", std::to_string(picture_size), "-o", scratch_.file("again.png")});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(read_text_file(scratch_.file("cube.png")), read_text_file(scratch_.file("again.png")));
}

TEST_F(ModelPicture, SkeletonAloneIsDrawnAtTheDefaultSize) {
    const auto result = render({input("bones.nexa", cube_file(false, true))});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto png = decode_png(scratch_.file("bones.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 512);
    // Bones only: fitted to the joints, so the middle of the bone is in the middle.
    EXPECT_EQ(png->at(256, 256), rgb(kadrun::nexa_render::bone_colour));
    EXPECT_EQ(png->at(0, 0), rgb(kadrun::nexa_render::background_colour));
}

}  // namespace
}  // namespace torvex::render_tests
