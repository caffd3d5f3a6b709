#include <gtest/gtest.h>

#include <cstring>

#include "kadrun/vertex_buffer.hpp"

namespace {

using kadrun::Face;
using kadrun::FaceBuffer;
using kadrun::Vector2;
using kadrun::Vector3;
using kadrun::VertexBuffer;
using kadrun::VertexColor;
using kadrun::VertexWeight;

struct LayoutCase {
    std::uint64_t uv_layers;
    std::uint64_t maximum_influence;
    bool colors;
    std::size_t stride;
};

TEST(VertexBufferTest, StrideFollowsTheThreeCounts) {
    const LayoutCase cases[] = {
        {0, 0, false, 24},
        {0, 0, true, 28},
        {1, 0, false, 32},
        {0, 1, false, 30},
        {2, 3, true, 62},
        {255, 255, true, 3598},
    };
    for (const LayoutCase& c : cases) {
        const VertexBuffer buffer(c.uv_layers, c.maximum_influence, c.colors);
        EXPECT_EQ(buffer.stride(), c.stride) << c.uv_layers << " UV layers, " << c.maximum_influence << " slots";
        EXPECT_EQ(buffer.uv_layers(), c.uv_layers);
        EXPECT_EQ(buffer.maximum_influence(), c.maximum_influence);
        EXPECT_EQ(buffer.colors(), c.colors);
        EXPECT_EQ(buffer.vertex_count(), 0u);
    }
    EXPECT_EQ(VertexBuffer().stride(), 24u);
}

// Each attribute lands at its place in the layout table, read straight from the bytes.
TEST(VertexBufferTest, AttributesSitAtTheirLayoutOffsets) {
    VertexBuffer buffer(2, 3, true);
    EXPECT_EQ(buffer.uv_offset(0), 24u);
    EXPECT_EQ(buffer.uv_offset(1), 32u);
    EXPECT_EQ(buffer.weight_offset(0), 40u);
    EXPECT_EQ(buffer.weight_offset(1), 46u);
    EXPECT_EQ(buffer.weight_offset(2), 52u);
    EXPECT_EQ(buffer.color_offset(), 58u);

    buffer.create_vertex();
    const std::size_t v = buffer.create_vertex();
    ASSERT_EQ(v, 1u);
    buffer.set_position(v, {1, 2, 3});
    buffer.set_normal(v, {4, 5, 6});
    buffer.set_uv(v, 1, {7, 8});
    buffer.set_weight(v, 1, {0xBEEF, 0.5f});
    buffer.set_color(v, {0x11, 0x22, 0x33, 0x44});

    const auto bytes = buffer.vertex_bytes(v);
    ASSERT_EQ(bytes.size(), 62u);
    EXPECT_EQ(buffer.bytes().size(), 124u);
    const auto f32_at = [&](std::size_t offset) {
        float value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    };
    EXPECT_EQ(f32_at(0), 1.0f);
    EXPECT_EQ(f32_at(8), 3.0f);
    EXPECT_EQ(f32_at(12), 4.0f);
    EXPECT_EQ(f32_at(32), 7.0f);
    EXPECT_EQ(f32_at(36), 8.0f);
    EXPECT_EQ(bytes[46], std::byte{0xEF});
    EXPECT_EQ(bytes[47], std::byte{0xBE});
    EXPECT_EQ(f32_at(48), 0.5f);
    EXPECT_EQ(bytes[58], std::byte{0x11});
    EXPECT_EQ(bytes[61], std::byte{0x44});
    // The other slots and layers of the vertex stay zero.
    EXPECT_EQ(f32_at(24), 0.0f);
    for (std::size_t i = 40; i < 46; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << i;
    for (std::size_t i = 52; i < 58; ++i) EXPECT_EQ(bytes[i], std::byte{0}) << i;
    // Vertex 0 is untouched.
    for (const std::byte b : buffer.vertex_bytes(0)) EXPECT_EQ(b, std::byte{0});
}

TEST(VertexBufferTest, ValuesReadBackUnchanged) {
    VertexBuffer buffer(1, 2, true);
    const std::size_t v = buffer.create_vertex();
    buffer.set_position(v, {-1.5f, 0.25f, 1e30f});
    buffer.set_normal(v, {0, -1, 0});
    buffer.set_uv(v, 0, {0.125f, -3});
    buffer.set_weight(v, 1, {65535, 0.25f});
    buffer.set_color(v, {1, 2, 3, 255});
    EXPECT_EQ(buffer.position(v), (Vector3{-1.5f, 0.25f, 1e30f}));
    EXPECT_EQ(buffer.normal(v), (Vector3{0, -1, 0}));
    EXPECT_EQ(buffer.uv(v, 0), (Vector2{0.125f, -3}));
    EXPECT_EQ(buffer.weight(v, 1), (VertexWeight{65535, 0.25f}));
    EXPECT_EQ(buffer.weight(v, 0), (VertexWeight{0, 0}));
    EXPECT_EQ(buffer.color(v), (VertexColor{1, 2, 3, 255}));
}

TEST(VertexBufferTest, NewVerticesReadAsZero) {
    VertexBuffer buffer(2, 2, true);
    buffer.create_vertex();
    buffer.set_position(0, {9, 9, 9});
    const std::size_t first = buffer.create_vertices(3);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(buffer.vertex_count(), 4u);
    for (std::size_t v = 1; v < 4; ++v) {
        EXPECT_EQ(buffer.position(v), Vector3{});
        EXPECT_EQ(buffer.normal(v), Vector3{});
        EXPECT_EQ(buffer.uv(v, 1), Vector2{});
        EXPECT_EQ(buffer.weight(v, 1), VertexWeight{});
        EXPECT_EQ(buffer.color(v), VertexColor{});
    }
    EXPECT_EQ(buffer.position(0), (Vector3{9, 9, 9}));
    EXPECT_EQ(buffer.create_vertices(0), 4u);
    EXPECT_EQ(buffer.vertex_count(), 4u);
}

using VertexBufferDeathTest = ::testing::Test;

TEST_F(VertexBufferDeathTest, AccessOutsideTheBufferIsFatal) {
    VertexBuffer buffer(1, 1, false);
    buffer.create_vertex();
    EXPECT_DEATH((void)buffer.position(1), "vertex index out of range");
    EXPECT_DEATH(buffer.set_normal(5, {}), "vertex index out of range");
    EXPECT_DEATH((void)buffer.uv(0, 1), "UV layer out of range");
    EXPECT_DEATH(buffer.set_weight(0, 1, {}), "weight slot out of range");
    EXPECT_DEATH((void)buffer.color(0), "without colours");
    EXPECT_DEATH((void)VertexBuffer().position(0), "vertex index out of range");

    FaceBuffer faces;
    faces.push({0, 1, 2});
    EXPECT_DEATH((void)faces.face(1), "face index out of range");
}

TEST(FaceBufferTest, KeepsFacesAndIndicesInOrder) {
    FaceBuffer faces;
    EXPECT_EQ(faces.face_count(), 0u);
    faces.push({0, 1, 2});
    faces.push({7, 4294967295u, 3});
    ASSERT_EQ(faces.face_count(), 2u);
    EXPECT_EQ(faces.face(0), (Face{0, 1, 2}));
    EXPECT_EQ(faces.face(1), (Face{7, 4294967295u, 3}));
    std::vector<Face> seen(faces.begin(), faces.end());
    EXPECT_EQ(seen, (std::vector<Face>{{0, 1, 2}, {7, 4294967295u, 3}}));
}

}  // namespace
