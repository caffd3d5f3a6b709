// Read failures injected under the Formeld reader through a source that fails on cue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "faulty_source.hpp"
#include "formeld_builder.hpp"
#include "torvex/formeld.hpp"

namespace {

using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMesh;
using torvex::testing::SourceFaults;

// A bone, a mesh of three vertices with a face and a material, and a blend shape.
FormeldBuilder sample() {
    FormeldBuilder builder;
    builder.bone(FormeldBone("root"))
        .material({.name = "m", .albedo = "a.png", .normal = "", .specular = ""})
        .blend_shape_name("lift");
    builder.mesh(FormeldMesh(1, 1).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0}).face(0, 1, 2).material(0)
                     .blend(2, 0, {0, 0, 1}));
    return builder;
}

kadrun::Result<kadrun::Model> read_with_fault(const std::vector<std::byte>& bytes, SourceFaults faults) {
    torvex::BufferedFileReader reader = torvex::testing::faulty_reader(bytes, faults, "fault.formeld");
    return torvex::formeld::read_model(reader);
}

TEST(FormeldReadFailure, InterruptedAndShortReadsAreRepeated) {
    const auto bytes = sample().build();
    const auto plain = read_with_fault(bytes, SourceFaults{});
    const auto model = read_with_fault(bytes, SourceFaults{.interruptions = 3, .longest_read = 7});
    ASSERT_TRUE(plain) << plain.error().message;
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->meshes[0].vertices, plain->meshes[0].vertices);
    ASSERT_EQ(model->blend_shapes.size(), 1u);
    EXPECT_EQ(model->blend_shapes[0].vertex_positions, plain->blend_shapes[0].vertex_positions);
}

// A mesh that the reader's buffer holds whole is decoded in one step, any other block by
// block; reads of a few bytes at a time take the second way for every mesh.
TEST(FormeldReadFailure, MeshesReadInPiecesEqualMeshesDecodedWhole) {
    namespace mesh_data = torvex::fixtures::formeld_mesh_data;
    FormeldBuilder builder;
    builder.mesh_flags(mesh_data::normals | mesh_data::colors);
    for (std::uint32_t b = 0; b < 300; ++b) builder.bone(FormeldBone("b" + std::to_string(b)));  // 2-byte bone indices
    for (std::uint8_t layers = 0; layers < 3; ++layers) {
        FormeldMesh mesh(layers, 2);
        for (std::uint32_t v = 0; v < 5; ++v) {
            const auto f = static_cast<float>(v + 10 * layers);
            mesh.vertex({f, f + 0.5f, -f}).normal(v, {0, f, 1}).color(v, {1, 2, static_cast<std::uint8_t>(v), 4});
            for (std::uint8_t layer = 0; layer < layers; ++layer) mesh.uv(v, layer, {f, static_cast<float>(layer)});
            mesh.weight(v, 0, 299 - v, 0.75f).weight(v, 1, v, 0.25f);
        }
        mesh.face(0, 1, 2).face(4, 3, 2);
        for (std::uint8_t layer = 0; layer < layers; ++layer) mesh.material(layer == 0 ? -1 : layer);
        builder.mesh(std::move(mesh));
    }
    builder.mesh(FormeldMesh(1, 0).face(0, 0, 0).material(3));  // faces without vertices
    const auto bytes = builder.build();
    const auto whole = read_with_fault(bytes, SourceFaults{});
    const auto pieces = read_with_fault(bytes, SourceFaults{.longest_read = 7});
    ASSERT_TRUE(whole) << whole.error().message;
    ASSERT_TRUE(pieces) << pieces.error().message;
    ASSERT_EQ(whole->meshes.size(), 4u);
    ASSERT_EQ(pieces->meshes.size(), 4u);
    for (std::size_t m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(pieces->meshes[m].vertices, whole->meshes[m].vertices);
        EXPECT_EQ(std::vector<kadrun::Face>(pieces->meshes[m].faces.begin(), pieces->meshes[m].faces.end()),
                  std::vector<kadrun::Face>(whole->meshes[m].faces.begin(), whole->meshes[m].faces.end()));
        EXPECT_EQ(pieces->meshes[m].material_indices, whole->meshes[m].material_indices);
    }
    EXPECT_EQ(whole->meshes[2].vertices.weight(4, 0), (kadrun::VertexWeight{295, 0.75f}));
    EXPECT_EQ(whole->meshes[2].vertices.uv(3, 1), (kadrun::Vector2{23, 1}));
    EXPECT_EQ(whole->meshes[2].faces.face(1), (kadrun::Face{4, 3, 2}));
    EXPECT_EQ(whole->meshes[2].material_indices, (kadrun::MaterialIndices{-1, 1}));
    EXPECT_EQ(whole->meshes[3].faces.face(0), (kadrun::Face{0, 0, 0}));
}

TEST(FormeldReadFailure, AFailedReadInsideTheVerticesIsAnIoError) {
    const FormeldBuilder builder = sample();
    const auto model = read_with_fault(builder.build(), SourceFaults{.fail_at = builder.sections().meshes[0] + 15});
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(model.error().message.find("read failed"), std::string::npos) << model.error().message;
}

// The end of the file where the optional block may start completes the model; a read
// that fails there does not, or blend shapes would be lost without a word.
TEST(FormeldReadFailure, AFailedReadAtTheBlendShapeProbeIsNotTheEndOfTheFile) {
    FormeldBuilder without_block = sample();
    const std::size_t block = without_block.sections().blend_block;
    without_block.truncate_at(block);
    const auto complete = read_with_fault(without_block.build(), SourceFaults{});
    ASSERT_TRUE(complete) << complete.error().message;
    EXPECT_TRUE(complete->blend_shapes.empty());

    for (const std::uint64_t fail_at : {block, block + 3}) {
        const auto model = read_with_fault(sample().build(), SourceFaults{.fail_at = fail_at});
        ASSERT_FALSE(model) << fail_at;
        EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io) << fail_at;
        EXPECT_NE(model.error().message.find("blend-shape signature"), std::string::npos) << model.error().message;
    }
}

}  // namespace
