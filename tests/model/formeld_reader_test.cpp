/*
 * Tests the Formeld reader end to end on files built in memory by FormeldBuilder. A fixture reads
 * the builder's bytes, returns the model or records the error, and checks the error kind. The
 * tests cover the header, bone transform flags, vertex attributes, and index widths that depend on
 * bone and vertex counts. They also cover materials, the optional blend-shape block (signature,
 * index checks, small-offset skipping, shape order), invalid UTF-8, and oversized counts. Several
 * tests use builder.sections() offsets to check the byte layout or to patch particular fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "torvex/formeld.hpp"
#include "formeld_builder.hpp"
#include "temp_folder.hpp"

namespace {

using kadrun::Model;
using kadrun::Quaternion;
using kadrun::Vector2;
using kadrun::Vector3;
using kadrun::VertexColor;
using kadrun::VertexWeight;
using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMaterial;
using torvex::fixtures::FormeldMesh;
namespace bone_data = torvex::fixtures::formeld_bone_data;
namespace mesh_data = torvex::fixtures::formeld_mesh_data;

// Every read goes through the in-memory overload under the fixed name "model.formeld", so error
// messages in failures name that file.
class FormeldReaderTest : public ::testing::Test {
protected:
    kadrun::Result<Model> read(const std::vector<std::byte>& bytes) {
        return torvex::formeld::read_model(bytes, "model.formeld");
    }
    kadrun::Result<Model> read(const FormeldBuilder& builder) { return read(builder.build()); }

    // On failure this records the message and returns an empty Model, so the caller's own size
    // checks then fail.
    Model read_ok(const FormeldBuilder& builder) {
        auto model = read(builder);
        if (!model) {
            ADD_FAILURE() << model.error().message;
            return Model{};
        }
        return std::move(model).value();
    }

    // Because this helper returns void, ASSERT_FALSE only leaves the helper. The calling test goes
    // on to its next case.
    void expect_error(const FormeldBuilder& builder, kadrun::ErrorKind kind, const std::string& label = {}) {
        const auto model = read(builder);
        ASSERT_FALSE(model) << label;
        EXPECT_EQ(model.error().kind, kind) << label << ": " << model.error().message;
    }

};

// A mesh of `count` vertices at (i, 2i, 3i).
FormeldMesh line_mesh(std::uint32_t count, std::uint8_t uv_layers = 0, std::uint8_t weights = 0) {
    FormeldMesh mesh(uv_layers, weights);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto f = static_cast<float>(i);
        mesh.vertex({f, 2 * f, 3 * f});
    }
    return mesh;
}

// Whatever follows a zero-count header is ignored, including near-misses of the blend signature
// ("ZVBlenD\n", or "ZVBlend" with no newline). Arbitrary preamble bytes, all-ones flags and three
// bytes patched at offset 26 do not matter either.
TEST_F(FormeldReaderTest, HeaderWithZeroCountsIsAnEmptyModel) {
    const std::string tails[] = {"", "ZVBlenD\n", "ZVBlend", "anything at all after the model"};
    for (const std::string& tail : tails) {
        FormeldBuilder builder;
        builder.preamble("\xFF\x01 any bytes!").bone_flags(0xFF).mesh_flags(0xFF).trailing(tail).overwrite(26, "\x01\x02\x03");
        const Model model = read_ok(builder);
        EXPECT_TRUE(model.skeleton.bones.empty() && model.meshes.empty() && model.materials.empty() &&
                    model.blend_shapes.empty())
            << "tail: " << tail;
    }
    // A file cut to 28 bytes fails like an empty one, so the header needs more than 28 bytes.
    expect_error(FormeldBuilder().truncate_at(28), kadrun::ErrorKind::UnexpectedEof, "28-byte header");
    expect_error(FormeldBuilder().truncate_at(0), kadrun::ErrorKind::UnexpectedEof, "empty file");
}

TEST_F(FormeldReaderTest, BoneFlagsDecideTheTransforms) {
    const Vector3 world_position{1, 2, 3};
    const Quaternion world_rotation{0.1f, 0.2f, 0.3f, 0.4f};
    const Vector3 local_position{-1, -2, -3};
    const Quaternion local_rotation{0.5f, 0.6f, 0.7f, 0.8f};
    const Vector3 scale{2, 3, 4};
    // For each flags value, the builder writes only the flagged transforms. Each optional field
    // must then be present exactly when its bit is set, and absent for bits outside the three
    // tested.
    for (const std::uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0xF8}) {
        FormeldBuilder builder;
        builder.bone_flags(flags)
            .bone(FormeldBone("my bone", -1).skipped(0xAB))
            .bone(FormeldBone("arm:L", -5)
                      .world(world_position, world_rotation)
                      .local(local_position, local_rotation)
                      .scaled(scale)
                      .skipped(0x7F));
        const Model model = read_ok(builder);
        ASSERT_EQ(model.skeleton.bones.size(), 2u) << int{flags};
        EXPECT_EQ(model.skeleton.bones[0].name, "my_bone");
        EXPECT_EQ(model.skeleton.bones[0].parent, -1);
        const kadrun::Bone& bone = model.skeleton.bones[1];
        EXPECT_EQ(bone.name, "arm_L");
        EXPECT_EQ(bone.parent, -5);
        const bool world = flags & bone_data::world;
        const bool local = flags & bone_data::local;
        const bool scaled = flags & bone_data::scales;
        EXPECT_EQ(bone.world_position, world ? std::optional(world_position) : std::nullopt) << int{flags};
        EXPECT_EQ(bone.world_rotation, world ? std::optional(world_rotation) : std::nullopt) << int{flags};
        EXPECT_EQ(bone.local_position, local ? std::optional(local_position) : std::nullopt) << int{flags};
        EXPECT_EQ(bone.local_rotation, local ? std::optional(local_rotation) : std::nullopt) << int{flags};
        EXPECT_EQ(bone.scale, scaled ? std::optional(scale) : std::nullopt) << int{flags};
        EXPECT_TRUE(model.skeleton.ik_handles.empty() && model.skeleton.constraints.empty());
    }
}

TEST_F(FormeldReaderTest, VertexAttributesAndMaterialIndices) {
    // Three vertices at (0,0,0), (1,2,3), (2,4,6), with two UV layers and two weight slots.
    // Attributes not set read back as zero.
    FormeldMesh mesh = line_mesh(3, 2, 2);
    mesh.lead_byte(0xEE)
        .uv(0, 0, {0.5f, 0.25f})
        .uv(0, 1, {1, 2})
        .uv(2, 1, {-3, 4})
        .normal(1, {0, 1, 0})
        .color(2, {0x10, 0x20, 0x30, 0x40})
        .weight(0, 0, 1, 0.75f)
        .weight(0, 1, 0, 0.25f)
        .weight(2, 1, 1, 1)
        .face(0, 1, 2)
        .face(2, 2, 9)
        .material(-1)
        .material(3);
    FormeldBuilder builder;
    builder.mesh_flags(mesh_data::normals | mesh_data::colors)
        .bone(FormeldBone("a"))
        .bone(FormeldBone("b"))
        .mesh(std::move(mesh));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.meshes.size(), 1u);
    const kadrun::Mesh& read_mesh = model.meshes[0];
    const kadrun::VertexBuffer& v = read_mesh.vertices;
    EXPECT_FALSE(read_mesh.name);
    ASSERT_EQ(v.vertex_count(), 3u);
    EXPECT_EQ(v.uv_layers(), 2u);
    EXPECT_EQ(v.maximum_influence(), 2u);
    EXPECT_TRUE(v.colors());
    EXPECT_EQ(v.position(2), (Vector3{2, 4, 6}));
    EXPECT_EQ(v.uv(0, 0), (Vector2{0.5f, 0.25f}));
    EXPECT_EQ(v.uv(0, 1), (Vector2{1, 2}));
    EXPECT_EQ(v.uv(1, 0), Vector2{});
    EXPECT_EQ(v.uv(2, 1), (Vector2{-3, 4}));
    EXPECT_EQ(v.normal(1), (Vector3{0, 1, 0}));
    EXPECT_EQ(v.normal(0), Vector3{});
    EXPECT_EQ(v.color(2), (VertexColor{0x10, 0x20, 0x30, 0x40}));
    EXPECT_EQ(v.weight(0, 0), (VertexWeight{1, 0.75f}));
    EXPECT_EQ(v.weight(0, 1), (VertexWeight{0, 0.25f}));
    EXPECT_EQ(v.weight(2, 1), (VertexWeight{1, 1}));
    ASSERT_EQ(read_mesh.faces.face_count(), 2u);
    EXPECT_EQ(read_mesh.faces.face(0), (kadrun::Face{0, 1, 2}));
    EXPECT_EQ(read_mesh.faces.face(1), (kadrun::Face{2, 2, 9}));
    EXPECT_EQ(read_mesh.material_indices, (kadrun::MaterialIndices{-1, 3}));
}

TEST_F(FormeldReaderTest, MeshFlagsApplyToEveryMesh) {
    FormeldBuilder builder;
    // The colour flag is set once for the whole file, so all three meshes get colours. That
    // includes meshes with different lead bytes and the one with no vertices.
    builder.mesh_flags(mesh_data::colors)
        .mesh(line_mesh(1).lead_byte(0).color(0, {1, 2, 3, 4}))
        .mesh(line_mesh(2).lead_byte(0x04).color(1, {5, 6, 7, 8}))
        .mesh(line_mesh(0));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.meshes.size(), 3u);
    for (const kadrun::Mesh& mesh : model.meshes) EXPECT_TRUE(mesh.vertices.colors());
    EXPECT_EQ(model.meshes[0].vertices.color(0), (VertexColor{1, 2, 3, 4}));
    EXPECT_EQ(model.meshes[1].vertices.color(1), (VertexColor{5, 6, 7, 8}));
    // Without the normals flag no normals are read: the colours follow the positions.
    EXPECT_EQ(model.meshes[1].vertices.normal(1), Vector3{});
    EXPECT_EQ(model.meshes[1].vertices.position(1), (Vector3{1, 2, 3}));

    FormeldBuilder plain;
    plain.mesh(line_mesh(1).color(0, {1, 2, 3, 4}));
    // Without the file's colour flag the reader reads no colours, even though the mesh was given
    // one.
    EXPECT_FALSE(read_ok(plain).meshes[0].vertices.colors());
}

// A count, and the byte width an index takes when the file holds that many bones or vertices.
struct WidthCase {
    std::uint32_t count;
    std::size_t width;
};

TEST_F(FormeldReaderTest, WeightBoneIndexWidthFollowsTheBoneCount) {
    // Width changes at counts, not at the largest index: 255 bones use 1 byte, but 256 bones use 2
    // bytes even though index 255 would fit in one.
    const WidthCase cases[] = {{255, 1}, {256, 2}, {65535, 2}, {65536, 4}};
    for (const WidthCase& c : cases) {
        const std::uint32_t wide_bone = c.count - 1;
        FormeldBuilder builder;
        for (std::uint32_t i = 0; i < c.count; ++i) builder.bone(FormeldBone(""));
        builder.mesh(line_mesh(2, 0, 2).weight(0, 0, wide_bone, 0.5f).weight(1, 1, 7, 0.25f));
        const auto sections = builder.sections();
        // Mesh header, positions, then the weights: 2 vertices of 2 slots of (index + f32).
        EXPECT_EQ(sections.materials - sections.meshes[0], 11 + 2 * 12 + 4 * (c.width + 4)) << c.count << " bones";
        const Model model = read_ok(builder);
        ASSERT_EQ(model.skeleton.bones.size(), c.count);
        const kadrun::VertexBuffer& v = model.meshes[0].vertices;
        EXPECT_EQ(v.weight(0, 0), (VertexWeight{static_cast<std::uint16_t>(wide_bone), 0.5f})) << c.count;
        EXPECT_EQ(v.weight(1, 1), (VertexWeight{7, 0.25f})) << c.count;
    }
}

TEST_F(FormeldReaderTest, WideBoneIndicesKeepTheirLow16Bits) {
    FormeldBuilder builder;
    for (std::uint32_t i = 0; i < 65536; ++i) builder.bone(FormeldBone(""));
    // With 65536 bones the indices are 4 bytes wide. 65536 + 7 is kept only as its low 16 bits, 7.
    builder.mesh(line_mesh(1, 0, 1).weight(0, 0, 65536 + 7, 1));
    EXPECT_EQ(read_ok(builder).meshes[0].vertices.weight(0, 0), (VertexWeight{7, 1}));
}

TEST_F(FormeldReaderTest, FaceIndexWidthFollowsTheVertexCount) {
    const WidthCase cases[] = {{0, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 4}};
    for (const WidthCase& c : cases) {
        // With no vertices, the faces still use index 200, which fits the 1-byte width used for
        // zero vertices.
        const std::uint32_t last = c.count == 0 ? 200 : c.count - 1;
        FormeldBuilder builder;
        builder.mesh(line_mesh(c.count).face(last, 0, 1).face(1, last, 0));
        const auto sections = builder.sections();
        // For 256 vertices: 11 + 256 × 12 + 2 faces × 3 × 2 bytes = 3095.
        EXPECT_EQ(sections.materials - sections.meshes[0], 11 + c.count * 12 + 2 * 3 * c.width) << c.count;
        const Model model = read_ok(builder);
        const kadrun::FaceBuffer& faces = model.meshes[0].faces;
        ASSERT_EQ(faces.face_count(), 2u) << c.count;
        EXPECT_EQ(faces.face(0), (kadrun::Face{last, 0, 1})) << c.count;
        EXPECT_EQ(faces.face(1), (kadrun::Face{1, last, 0})) << c.count;
    }
}

TEST_F(FormeldReaderTest, MaterialsAndTextures) {
    FormeldBuilder builder;
    // Empty texture names add no texture, and the rest keep albedo, normal, specular order.
    // Material names go through the name rules, but texture file names such as "dir/n map.png" are
    // kept as written.
    builder.material({.name = "default", .albedo = "a.png", .normal = "", .specular = "c.png", .skipped_byte = 9})
        .material({.name = "metal plate", .albedo = "", .normal = "dir/n map.png", .specular = ""})
        .material({.name = "1st", .albedo = "", .normal = "", .specular = ""});
    const Model model = read_ok(builder);
    ASSERT_EQ(model.materials.size(), 3u);
    using Usage = kadrun::MaterialTextureUsage;
    const auto& first = model.materials[0];
    EXPECT_EQ(first.name, "_default");
    ASSERT_EQ(first.textures.size(), 2u);
    EXPECT_EQ(first.textures[0].file_name, "a.png");
    EXPECT_EQ(first.textures[0].usage, Usage::Albedo);
    EXPECT_EQ(first.textures[1].file_name, "c.png");
    EXPECT_EQ(first.textures[1].usage, Usage::Specular);
    EXPECT_EQ(model.materials[1].name, "metal_plate");
    ASSERT_EQ(model.materials[1].textures.size(), 1u);
    EXPECT_EQ(model.materials[1].textures[0].file_name, "dir/n map.png");
    EXPECT_EQ(model.materials[1].textures[0].usage, Usage::Normal);
    EXPECT_EQ(model.materials[2].name, "_1st");
    EXPECT_TRUE(model.materials[2].textures.empty());
}

TEST_F(FormeldReaderTest, BlendShapeTargetsAreBasePlusOffset) {
    FormeldBuilder builder;
    // Vertex 3 at (3,6,9) plus (0,0.5,0) gives (3,6.5,9). The 1e-8 offset on shape 0 is below the
    // small-offset limit, so "smile" gets no shape at all.
    builder.blend_shape_name("smile").blend_shape_name("blink").mesh(
        line_mesh(5).blend(3, 1, {0, 0.5f, 0}).blend(4, 0, {0, 0, 1.0e-8f}));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.blend_shapes.size(), 1u);
    const kadrun::BlendShape& shape = model.blend_shapes[0];
    EXPECT_EQ(shape.name, "blink");
    EXPECT_EQ(shape.base_mesh, 0u);
    EXPECT_EQ(shape.vertex_indices, std::vector<std::uint32_t>{3});
    EXPECT_EQ(shape.vertex_positions, (std::vector<Vector3>{{3, 6.5f, 9}}));
    EXPECT_EQ(shape.target_weight_scale, 1.0f);
}

TEST_F(FormeldReaderTest, SmallOffsetsAreSkippedButNaNNeverIs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2^-24 lies below the 2^-23 limit.
    const float tiny = 0x1p-24f;
    const float limit = 0x1p-23f;  // not below the limit: kept
    FormeldBuilder builder;
    builder.blend_shape_name("s").mesh(line_mesh(6)
                                           .blend(0, 0, {tiny, -tiny, 0})
                                           .blend(1, 0, {0, limit, 0})
                                           .blend(2, 0, {0, 0, -limit})
                                           .blend(3, 0, {nan, 0, 0})
                                           .blend(4, 0, {0, 0, 0})
                                           .blend(5, 0, {0, 0, 1.1920928e-07f}));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.blend_shapes.size(), 1u);
    const kadrun::BlendShape& shape = model.blend_shapes[0];
    // Vertices 1 and 2 reach the limit in magnitude with either sign. Vertex 3 is kept because its
    // NaN component is never treated as small.
    EXPECT_EQ(shape.vertex_indices, (std::vector<std::uint32_t>{1, 2, 3}));
    ASSERT_EQ(shape.vertex_positions.size(), 3u);
    EXPECT_EQ(shape.vertex_positions[0], (Vector3{1, 2 + limit, 3}));
    EXPECT_TRUE(std::isnan(shape.vertex_positions[2].x));
    EXPECT_EQ(shape.vertex_positions[2].y, 6.0f);
}

TEST_F(FormeldReaderTest, ShapesFollowFirstAppearancePerMesh) {
    FormeldBuilder builder;
    builder.blend_shape_name("a").blend_shape_name("b").blend_shape_name("c");
    // In mesh 0, shape index 2 ("c") appears first, then 0 ("a"). Index 1 ("b") has only a zero
    // offset, so it makes no shape. c then gets (0,0,0)+(1,0,0) and (1,2,3)+(0,0,1).
    builder.mesh(line_mesh(3).blend(0, 2, {1, 0, 0}).blend(1, 0, {0, 1, 0}).blend(1, 2, {0, 0, 1}).blend(2, 1, {0, 0, 0}));
    builder.mesh(line_mesh(2));  // no entries
    builder.mesh(line_mesh(0));  // no vertices: reads nothing
    builder.mesh(line_mesh(2).blend(1, 2, {1, 1, 1}).blend(0, 0, {2, 2, 2}));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.blend_shapes.size(), 4u);
    const auto& shapes = model.blend_shapes;
    EXPECT_EQ(shapes[0].name, "c");
    EXPECT_EQ(shapes[0].base_mesh, 0u);
    EXPECT_EQ(shapes[0].vertex_indices, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(shapes[0].vertex_positions, (std::vector<Vector3>{{1, 0, 0}, {1, 2, 4}}));
    EXPECT_EQ(shapes[1].name, "a");
    EXPECT_EQ(shapes[1].vertex_indices, std::vector<std::uint32_t>{1});
    // The same indices again in mesh 3: new shapes of the same names, in that mesh's order.
    EXPECT_EQ(shapes[2].name, "a");
    EXPECT_EQ(shapes[2].base_mesh, 3u);
    EXPECT_EQ(shapes[2].vertex_indices, std::vector<std::uint32_t>{0});
    EXPECT_EQ(shapes[2].vertex_positions, (std::vector<Vector3>{{2, 2, 2}}));
    EXPECT_EQ(shapes[3].name, "c");
    EXPECT_EQ(shapes[3].base_mesh, 3u);
    EXPECT_EQ(shapes[3].vertex_positions, (std::vector<Vector3>{{2, 3, 4}}));
}

// A name used in two meshes becomes two shapes, each with its own base mesh. Mesh 1 has no entries
// and adds none.
TEST_F(FormeldReaderTest, SameShapeInTwoMeshes) {
    FormeldBuilder builder;
    builder.blend_shape_name("smile").blend_shape_name("blink");
    builder.mesh(line_mesh(2).blend(1, 1, {0, 1, 0}));
    builder.mesh(line_mesh(2));
    builder.mesh(line_mesh(2).blend(0, 1, {0, 1, 0}));
    const Model model = read_ok(builder);
    ASSERT_EQ(model.blend_shapes.size(), 2u);
    EXPECT_EQ(model.blend_shapes[0].name, "blink");
    EXPECT_EQ(model.blend_shapes[0].base_mesh, 0u);
    EXPECT_EQ(model.blend_shapes[1].name, "blink");
    EXPECT_EQ(model.blend_shapes[1].base_mesh, 2u);
}

TEST_F(FormeldReaderTest, ShapeIndexBeyondTheNamesFailsTheFile) {
    // An index past the name table fails even when the offset is zero, so the index is checked
    // before small offsets are skipped.
    for (const Vector3 offset : {Vector3{0, 1, 0}, Vector3{0, 0, 0}}) {
        FormeldBuilder builder;
        builder.blend_shape_name("only").mesh(line_mesh(2).blend(1, 1, offset));
        expect_error(builder, kadrun::ErrorKind::InvalidData, "index 1 of 1 name");
    }
    FormeldBuilder no_names;
    // A blend block with no names makes index 0 out of range as well.
    no_names.with_blend_block().mesh(line_mesh(1).blend(0, 0, {1, 1, 1}));
    expect_error(no_names, kadrun::ErrorKind::InvalidData, "no names");
}

TEST_F(FormeldReaderTest, BlendBlockNeedsItsExactSignature) {
    FormeldBuilder builder;
    // A signature that differs only in its last byte is not the block, so its entries are ignored
    // without an error.
    builder.blend_shape_name("s").blend_signature("ZVBlend\r").mesh(line_mesh(1).blend(0, 0, {1, 1, 1}));
    EXPECT_TRUE(read_ok(builder).blend_shapes.empty());
    FormeldBuilder empty_block;
    // A block that is present but has no entries yields no shapes.
    empty_block.with_blend_block().mesh(line_mesh(2));
    EXPECT_TRUE(read_ok(empty_block).blend_shapes.empty());
}

TEST_F(FormeldReaderTest, BytesAfterTheBlendBlockAreIgnored) {
    const auto build = [](std::string_view tail) {
        FormeldBuilder builder;
        builder.blend_shape_name("lift").mesh(line_mesh(2).blend(1, 0, {0, 1, 0})).trailing(tail);
        return builder;
    };
    const Model plain = read_ok(build(""));
    // Bytes after the block are ignored, even ones that look like a second signature. Vertex 1 at
    // (1,2,3) plus (0,1,0) gives (1,3,3) in both files.
    const Model trailed = read_ok(build("ZVBlend\n\xFF\xFF and more"));
    ASSERT_EQ(plain.blend_shapes.size(), 1u);
    ASSERT_EQ(trailed.blend_shapes.size(), 1u);
    EXPECT_EQ(trailed.blend_shapes[0].vertex_indices, plain.blend_shapes[0].vertex_indices);
    EXPECT_EQ(trailed.blend_shapes[0].vertex_positions, (std::vector<Vector3>{{1, 3, 3}}));
}

TEST_F(FormeldReaderTest, InvalidUtf8FailsTheFile) {
    const std::string bad = "bad\xFF";
    FormeldBuilder bone_name;
    bone_name.bone(FormeldBone(bad));
    FormeldBuilder material_name;
    material_name.material({.name = bad, .albedo = "", .normal = "", .specular = ""});
    FormeldBuilder texture_name;
    texture_name.material({.name = "m", .albedo = "", .normal = "", .specular = bad});
    FormeldBuilder shape_name;
    shape_name.blend_shape_name(bad);
    // Invalid UTF-8 fails the whole file wherever it appears: bone, material, texture or shape
    // name.
    for (const FormeldBuilder* builder : {&bone_name, &material_name, &texture_name, &shape_name})
        expect_error(*builder, kadrun::ErrorKind::InvalidData);
}

// Counts far beyond what the file holds fail at once, without reserving for them.
TEST_F(FormeldReaderTest, CountsBeyondTheFileFailCleanly) {
    const std::uint32_t huge = 0xFFFFFFFFu;
    struct Case {
        const char* label;
        FormeldBuilder builder;
    };
    std::vector<Case> cases;
    cases.push_back({"bones", FormeldBuilder().bone(FormeldBone("a")).bone_count_claim(huge)});
    cases.push_back({"meshes", FormeldBuilder().mesh(line_mesh(1)).mesh_count_claim(huge)});
    cases.push_back({"materials", FormeldBuilder().material_count_claim(huge)});
    cases.push_back({"vertices", FormeldBuilder().mesh(line_mesh(2).vertex_count_claim(huge))});
    cases.push_back({"faces", FormeldBuilder().mesh(line_mesh(2).face_count_claim(huge))});
    // The name count is 64-bit here. Both the maximum and 2^32, which would overflow 32 bits, must
    // fail as running past the end.
    cases.push_back({"blend names", FormeldBuilder().with_blend_block().blend_name_count_claim(~0ull)});
    cases.push_back({"blend names 2^32", FormeldBuilder().with_blend_block().blend_name_count_claim(1ull << 32)});
    {
        FormeldBuilder entries;
        entries.blend_shape_name("s").mesh(line_mesh(1));
        // 18 bytes into the blend block is where this one-name, one-mesh file keeps its entry
        // count, so the patch claims 0xFFFFFFFF entries.
        const std::size_t entry_count_at = entries.sections().blend_block + 8 + 8 + 2;
        entries.overwrite(entry_count_at, "\xFF\xFF\xFF\xFF");
        cases.push_back({"blend entries", std::move(entries)});
    }
    for (const Case& c : cases) expect_error(c.builder, kadrun::ErrorKind::UnexpectedEof, c.label);
}

TEST_F(FormeldReaderTest, MissingFileIsAnError) {
    const torvex::testing::TempFolder folder;
    // Goes through the path overload; a file that does not exist is reported as Io, not as a parse
    // error.
    const auto model = torvex::formeld::read_model(folder.file("absent.formeld"));
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io);
}

}  // namespace
