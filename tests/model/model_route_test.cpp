/*
 * Checks that a Formeld model converts to one exact Nexa byte image, both through
 * torvex::convert_model and through the program run as a child with --scale. crate_sample builds
 * the input, and expected_crate_file spells out the expected node tree, whose ids count up from
 * nexa_root_hash. The tests also cover failure. A read that fails leaves no output file and leaves
 * an existing one untouched. Every prefix of the sample either reads as a complete model or fails
 * with an error that names the file, and it converts exactly when it reads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "nexa_encoder.hpp"
#include "nexa_file_check.hpp"
#include "torvex/formeld.hpp"
#include "formeld_builder.hpp"
#include "routes.hpp"
#include "temp_folder.hpp"

namespace {

using kadrun::Vector3;
using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMesh;
using namespace torvex::testing;

// Two bones with every transform, a material with two textures, a mesh with one UV
// layer, two weights, normals and colours, and a blend shape with one kept and one
// negligible offset.
FormeldBuilder crate_sample() {
    FormeldBuilder builder;
    builder.bone_flags(torvex::fixtures::formeld_bone_data::all)
        .mesh_flags(torvex::fixtures::formeld_mesh_data::normals | torvex::fixtures::formeld_mesh_data::colors)
        .bone(FormeldBone("root", -1).world({0, 1, 0}, {0, 0, 0, 1}).local({0, 1, 0}, {0, 0, 0, 1}).scaled({1, 1, 1}))
        .bone(FormeldBone("arm:L", 0)
                  .world({1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f})
                  .local({1, 1, 3}, {0, 0.75f, 0, 0.25f})
                  .scaled({2, 2, 2}))
        .material({.name = "crate metal", .albedo = "crate_albedo.png", .normal = "", .specular = "crate_spec.png"})
        .blend_shape_name("dent")
        .blend_shape_name("bulge");
    // The 1 and 2 given here reappear in the expected file as the "ul" and "mi" bytes.
    FormeldMesh mesh(1, 2);
    mesh.vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0});
    for (std::size_t v = 0; v < 3; ++v) mesh.normal(v, {0, 0, 1});
    // Vertex 0 gets no UV, so it reads as (0, 0) in the expected "u0" values.
    mesh.uv(1, 0, {1, 0}).uv(2, 0, {0, 1});
    // Colours go in as RGBA bytes and come out packed with R in the low byte and A in the high
    // one. For example, vertex 2's (0, 0, 255, 128) becomes 0x80FF0000.
    mesh.color(0, {255, 0, 0, 255}).color(1, {0, 255, 0, 255}).color(2, {0, 0, 255, 128});
    // Read against the expected "wb" and "wv" values, the arguments are vertex, slot, bone and
    // value. The last call therefore puts bone 1 with weight 1 in slot 0 of vertex 2. Slots left
    // unset come out as bone 0 and weight 0.
    mesh.weight(0, 0, 0, 1).weight(1, 0, 0, 0.5f).weight(1, 1, 1, 0.5f).weight(2, 0, 1, 1);
    // The file stores each face wound the other way, so this face appears as "f" = {2, 1, 0}.
    mesh.face(0, 1, 2).material(0);
    // Both offsets go to shape 1, "bulge", so "dent" has none and gets no node. The 1e-9 offset is
    // dropped, leaving only vertex 2 in "vi".
    mesh.blend(2, 1, {0, 0, 0.5f}).blend(1, 1, {0, 0, 1e-9f});
    builder.mesh(std::move(mesh));
    return builder;
}

// The Nexa file of the sample at scale 2, written out field by field.
std::vector<std::byte> expected_crate_file() {
    // Node ids in creation order: root h, modl h+1, skel h+2, the two bones h+3 and h+4, matl h+5,
    // its two files h+6 and h+7, mesh h+8 and blsh h+9.
    const std::uint64_t h = nexa_root_hash;
    // The parent -1 is written as the 32-bit 0xFFFFFFFF. Positions are doubled, so local {0, 1, 0}
    // becomes {0, 2, 0}, while rotations and scale keep their values.
    ExpectedNode bone0{"bone", h + 3,
                       {string_of("n", "root"), ints32("p", {0xFFFFFFFFu}),
                        vectors<3>("lp", {{0, 2, 0}}), vectors<4>("lr", {{0, 0, 0, 1}}),
                        vectors<3>("wp", {{0, 2, 0}}), vectors<4>("wr", {{0, 0, 0, 1}}),
                        vectors<3>("s", {{1, 1, 1}})},
                       {}};
    // The ':' in "arm:L" is written as '_'. World {1, 2, 3} becomes {2, 4, 6} and local {1, 1, 3}
    // becomes {2, 2, 6}, but the bone scale {2, 2, 2} is not multiplied.
    ExpectedNode bone1{"bone", h + 4,
                       {string_of("n", "arm_L"), ints32("p", {0}),
                        vectors<3>("lp", {{2, 2, 6}}), vectors<4>("lr", {{0, 0.75f, 0, 0.25f}}),
                        vectors<3>("wp", {{2, 4, 6}}), vectors<4>("wr", {{0.5f, 0.5f, 0.5f, 0.5f}}),
                        vectors<3>("s", {{2, 2, 2}})},
                       {}};
    ExpectedNode skel{"skel", h + 2, {}, {bone0, bone1}};
    // The space in the name becomes '_'. The empty normal texture yields neither a property nor a
    // file node, and the texture properties refer to the file nodes by their ids.
    ExpectedNode matl{"matl", h + 5,
                      {string_of("n", "crate_metal"), string_of("t", "pbr"),
                       ints64("albedo", {h + 6}), ints64("specular", {h + 7})},
                      {ExpectedNode{"file", h + 6, {string_of("p", "crate_albedo.png")}, {}},
                       ExpectedNode{"file", h + 7, {string_of("p", "crate_spec.png")}, {}}}};
    // Vertex positions are doubled, normals are not, and "m" points at the material node by id.
    ExpectedNode mesh{"mesh", h + 8,
                      {bytes_of("ul", {1}), bytes_of("mi", {2}),
                       vectors<3>("vp", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}),
                       vectors<3>("vn", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                       ints32("vc", {0xFF0000FFu, 0xFF00FF00u, 0x80FF0000u}),
                       vectors<2>("u0", {{0, 0}, {1, 0}, {0, 1}}),
                       bytes_of("wb", {0, 0, 0, 1, 1, 0}),
                       floats("wv", {1, 0, 0.5f, 0.5f, 1, 0}),
                       bytes_of("f", {2, 1, 0}),
                       ints64("m", {h + 5})},
                      {}};
    // "vp" holds the final position rather than the offset: vertex 2 at (0, 1, 0) plus offset (0,
    // 0, 0.5), doubled, gives (0, 2, 1). "b" points at the mesh by id.
    ExpectedNode blsh{"blsh", h + 9,
                      {string_of("n", "bulge"), ints64("b", {h + 8}), bytes_of("vi", {2}),
                       vectors<3>("vp", {{0, 2, 1}}), floats("ts", {1})},
                      {}};
    ExpectedNode modl{"modl", h + 1, {}, {skel, matl, mesh, blsh}};
    return expected_nexa_file(ExpectedNode{"root", h, {}, {modl}});
}

TEST(ModelRouteTest, ConvertsTheSampleExactly) {
    const TempFolder folder;
    const std::string source = folder.write("crate.formeld", crate_sample().build());
    // The output lands beside the source under the same stem with the .nexa extension.
    const auto converted = torvex::convert_model(source, 2.0f);
    ASSERT_TRUE(converted) << converted.error().message;
    EXPECT_EQ(read_file(folder.file("crate.nexa")), expected_crate_file());
    EXPECT_TRUE(torvex::testing::passes_nexa_check(folder.file("crate.nexa")));
}

TEST(ModelRouteTest, ProgramConvertsTheSampleGivenOnTheCommandLine) {
    const TempFolder folder;
    const std::string source = folder.write("crate.formeld", crate_sample().build());
    // The command line must give the same bytes as the library call, with an exit status of 0.
    const ChildRun run = run_program(torvex_binary(), {"--scale", "2", source});
    EXPECT_TRUE(run.exited && run.exit_status == 0) << run.describe();
    EXPECT_EQ(read_file(folder.file("crate.nexa")), expected_crate_file());
    EXPECT_TRUE(torvex::testing::passes_nexa_check(folder.file("crate.nexa")));
}

TEST(ModelRouteTest, FailedReadWritesNoFileAndKeepsAnOldOne) {
    const TempFolder folder;
    FormeldBuilder cut = crate_sample();
    // The cut falls 20 bytes into the first mesh, so the read fails before the model is complete.
    cut.truncate_at(cut.sections().meshes[0] + 20);
    const std::string source = folder.write("crate.formeld", cut.build());
    EXPECT_FALSE(torvex::convert_model(source, 1.0f));
    EXPECT_FALSE(std::filesystem::exists(folder.file("crate.nexa")));

    // An earlier output must survive a failed conversion byte for byte, not be truncated or
    // replaced.
    const std::vector<std::byte> old_output{std::byte{1}, std::byte{2}};
    folder.write("crate.nexa", old_output);
    EXPECT_FALSE(torvex::convert_model(source, 1.0f));
    EXPECT_EQ(read_file(folder.file("crate.nexa")), old_output);
}

// Every prefix of the sample is either a complete model or a clean error: the model
// is complete once the materials are read (the blend block is optional), and the file
// converts only then.
TEST(ModelRouteTest, EveryCutOfTheSampleIsACompleteModelOrAnError) {
    const FormeldBuilder sample = crate_sample();
    const std::vector<std::byte> bytes = sample.build();
    const auto sections = sample.sections();
    // The cuts that end inside the optional blend block start at this offset.
    const std::size_t model_end = sections.blend_block;
    const TempFolder folder;
    const std::string output = folder.file("cut.nexa");
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        const std::string source =
            folder.write("cut.formeld", std::vector<std::byte>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)));
        const auto model = torvex::formeld::read_model(source);
        // A cut that keeps fewer than 8 bytes of the blend block reads as a model with no blend
        // shapes. From 8 bytes on, only the whole file reads.
        const bool without_block = size >= model_end && size < model_end + 8;
        const bool whole = size == bytes.size();
        // ASSERT stops at the first wrong cut, so later cuts do not pile up follow-on failures.
        ASSERT_EQ(model.has_value(), without_block || whole) << "cut at " << size;
        if (model) {
            EXPECT_EQ(model->skeleton.bones.size(), 2u);
            ASSERT_EQ(model->meshes.size(), 1u);
            EXPECT_EQ(model->meshes[0].faces.face_count(), 1u);
            EXPECT_EQ(model->materials.size(), 1u);
            EXPECT_EQ(model->blend_shapes.size(), whole ? 1u : 0u) << "cut at " << size;
        } else {
            EXPECT_EQ(model.error().file, source) << model.error().message;
        }
        const auto converted = torvex::convert_model(source, 1.0f);
        // Conversion must succeed, and write its output, exactly when the read succeeds.
        EXPECT_EQ(converted.has_value(), model.has_value()) << "cut at " << size;
        EXPECT_EQ(std::filesystem::exists(output), model.has_value()) << "cut at " << size;
        if (model) {
            EXPECT_TRUE(torvex::testing::passes_nexa_check(output)) << "cut at " << size;
        }
        // Removing the output here makes the existence check in the next round see only that
        // round's file.
        std::filesystem::remove(output);
    }
}

}  // namespace
