/*
 * Checks that Model::scale multiplies only positions: bone local and world positions, vertex
 * positions and blend-shape positions. Rotations, bone scale, normals, UVs, weights, colours,
 * indices and IK handles keep their values. sample_model gives each kind of data a case, including
 * a bone with no transforms and a mesh with no vertices, so that scale must skip what is absent. A
 * factor of 1 keeps every value, 0 zeroes the positions, and an empty model is accepted.
 */
#include <gtest/gtest.h>

#include "kadrun/model.hpp"

namespace {

using kadrun::Model;
using kadrun::Quaternion;
using kadrun::Vector2;
using kadrun::Vector3;
using kadrun::VertexColor;
using kadrun::VertexWeight;

Model sample_model() {
    Model model;
    kadrun::Bone posed;
    posed.name = "posed";
    posed.parent = -1;
    posed.local_position = Vector3{1, 2, 3};
    posed.local_rotation = Quaternion{0.1f, 0.2f, 0.3f, 0.4f};
    posed.world_position = Vector3{-4, 5, -6};
    posed.world_rotation = Quaternion{0.5f, 0.6f, 0.7f, 0.8f};
    // A bone scale is not a position, so it must stay {2, 2, 2} after scaling.
    posed.scale = Vector3{2, 2, 2};
    model.skeleton.bones.push_back(posed);
    model.skeleton.bones.push_back(kadrun::Bone{});  // no transforms at all

    kadrun::Mesh mesh;
    // One UV layer, one weight slot, with colours.
    mesh.vertices = kadrun::VertexBuffer(1, 1, true);
    for (int i = 0; i < 2; ++i) {
        const std::size_t v = mesh.vertices.create_vertex();
        // The x values are 1 and 2, so after scaling by 2 they are 2 and 4, which is the 2 + 2v
        // checked below.
        mesh.vertices.set_position(v, {1.0f + i, -2, 0.5f});
        mesh.vertices.set_normal(v, {0, 1, 0});
        mesh.vertices.set_uv(v, 0, {0.25f, 0.75f});
        // Bone 1 with weight 0.5, which must not be multiplied.
        mesh.vertices.set_weight(v, 0, {1, 0.5f});
        mesh.vertices.set_color(v, {1, 2, 3, 4});
    }
    mesh.faces.push({0, 1, 0});
    mesh.material_indices = {0};
    model.meshes.push_back(std::move(mesh));
    // A mesh with no vertices must be passed over without fault.
    model.meshes.emplace_back();  // a mesh without vertices

    // The stored position {2, -1.5, 0.5} becomes {4, -3, 1}, while the index and
    // target_weight_scale stay.
    model.blend_shapes.push_back(kadrun::BlendShape{
        .name = "smile", .base_mesh = 0, .vertex_indices = {1}, .vertex_positions = {{2, -1.5f, 0.5f}},
        .target_weight_scale = 1.0f});
    model.skeleton.ik_handles.push_back(kadrun::IkHandle{.start_bone = 0, .end_bone = 1});
    return model;
}

TEST(ModelScaleTest, MultipliesPositionsOnly) {
    Model model = sample_model();
    model.scale(2.0f);

    const kadrun::Bone& posed = model.skeleton.bones[0];
    EXPECT_EQ(*posed.local_position, (Vector3{2, 4, 6}));
    EXPECT_EQ(*posed.world_position, (Vector3{-8, 10, -12}));
    EXPECT_EQ(*posed.local_rotation, (Quaternion{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(*posed.world_rotation, (Quaternion{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(*posed.scale, (Vector3{2, 2, 2}));
    const kadrun::Bone& bare = model.skeleton.bones[1];
    // Absent transforms stay absent and are not filled with scaled zeros.
    EXPECT_FALSE(bare.local_position || bare.world_position || bare.scale);

    const kadrun::VertexBuffer& vertices = model.meshes[0].vertices;
    for (std::size_t v = 0; v < 2; ++v) {
        EXPECT_EQ(vertices.position(v), (Vector3{2.0f + 2.0f * static_cast<float>(v), -4, 1}));
        EXPECT_EQ(vertices.normal(v), (Vector3{0, 1, 0}));
        EXPECT_EQ(vertices.uv(v, 0), (Vector2{0.25f, 0.75f}));
        EXPECT_EQ(vertices.weight(v, 0), (VertexWeight{1, 0.5f}));
        EXPECT_EQ(vertices.color(v), (VertexColor{1, 2, 3, 4}));
    }
    EXPECT_EQ(model.meshes[1].vertices.vertex_count(), 0u);

    const kadrun::BlendShape& shape = model.blend_shapes[0];
    EXPECT_EQ(shape.vertex_positions[0], (Vector3{4, -3, 1}));
    EXPECT_EQ(shape.vertex_indices[0], 1u);
    EXPECT_EQ(shape.target_weight_scale, 1.0f);
    EXPECT_EQ(model.skeleton.ik_handles[0].end_bone, 1u);
}

TEST(ModelScaleTest, OneLeavesValuesAndZeroClearsPositions) {
    Model unchanged = sample_model();
    unchanged.scale(1.0f);
    const Model original = sample_model();
    // The whole vertex buffer must compare equal, so no attribute is disturbed at factor 1.
    EXPECT_EQ(unchanged.meshes[0].vertices, original.meshes[0].vertices);
    EXPECT_EQ(*unchanged.skeleton.bones[0].world_position, *original.skeleton.bones[0].world_position);

    Model zeroed = sample_model();
    zeroed.scale(0.0f);
    // Positions become zero while the normal beside them is kept.
    EXPECT_EQ(zeroed.meshes[0].vertices.position(1), Vector3{});
    EXPECT_EQ(zeroed.meshes[0].vertices.normal(1), (Vector3{0, 1, 0}));
    EXPECT_EQ(*zeroed.skeleton.bones[0].local_position, Vector3{});
    EXPECT_EQ(*zeroed.skeleton.bones[0].local_rotation, (Quaternion{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(zeroed.blend_shapes[0].vertex_positions[0], Vector3{});
}

TEST(ModelScaleTest, EmptyModelIsAccepted) {
    Model model;
    // A model with nothing in it scales to itself.
    model.scale(3.0f);
    EXPECT_TRUE(model.meshes.empty() && model.skeleton.bones.empty() && model.blend_shapes.empty());
}

}  // namespace
