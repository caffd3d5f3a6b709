/*
 * Checks VertexBuffer, which stores each attribute in its own column holding that attribute for
 * every vertex in turn. Its stride comes from the number of UV layers, the number of weight slots
 * and whether there are colours. Copies share one block until one of them writes, and then the
 * writer takes its own copy, whether the block came from the heap or from a SmallBlockPool.
 * Further tests cover mutable_columns, the range checks that end the process, pool blocks
 * outliving the pool, and FaceBuffer storing indices reversed with the same sharing on copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "kadrun/small_block_pool.hpp"
#include "kadrun/vertex_buffer.hpp"

namespace {

using kadrun::Face;
using kadrun::FaceBuffer;
using kadrun::Vector2;
using kadrun::Vector3;
using kadrun::VertexAttribute;
using kadrun::VertexBuffer;
using kadrun::VertexColor;
using kadrun::VertexWeight;

struct LayoutCase {
    std::uint64_t uv_layers;
    std::uint64_t maximum_influence;
    bool colors;
    std::size_t stride;
};

TEST(VertexBufferTest, BytesPerVertexFollowTheThreeCounts) {
    // The stride is 24 bytes for position and normal, plus 8 per UV layer, 6 per weight slot (a
    // 2-byte bone and a 4-byte value) and 4 for colours. For example, 2 layers, 3 slots and
    // colours give 24 + 16 + 18 + 4 = 62.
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
    // A default buffer has no layers, no slots and no colours, so only position and normal count.
    EXPECT_EQ(VertexBuffer().stride(), 24u);
}

// Each attribute lands in its own column, at the vertex's place, read straight from the
// bytes; the other vertex and the other slots and layers stay zero.
TEST(VertexBufferTest, AttributesSitInTheirColumns) {
    VertexBuffer buffer(2, 3, true);
    buffer.create_vertex();
    const std::size_t v = buffer.create_vertex();
    ASSERT_EQ(v, 1u);
    buffer.set_position(v, {1, 2, 3});
    buffer.set_normal(v, {4, 5, 6});
    buffer.set_uv(v, 1, {7, 8});
    buffer.set_weight(v, 1, {0xBEEF, 0.5f});
    buffer.set_color(v, {0x11, 0x22, 0x33, 0x44});

    const auto f32_at = [](std::span<const std::byte> column, std::size_t offset) {
        float value;
        std::memcpy(&value, column.data() + offset, 4);
        return value;
    };
    const auto zero = [](std::span<const std::byte> bytes) {
        return std::ranges::all_of(bytes, [](std::byte b) { return b == std::byte{0}; });
    };
    const auto positions = buffer.column(VertexAttribute::Position);
    // With 12 bytes per vertex, vertex 1's x is at byte 12 and its z at byte 20.
    ASSERT_EQ(positions.size(), 24u);
    EXPECT_TRUE(zero(positions.first(12)));
    EXPECT_EQ(f32_at(positions, 12), 1.0f);
    EXPECT_EQ(f32_at(positions, 20), 3.0f);
    const auto normals = buffer.column(VertexAttribute::Normal);
    ASSERT_EQ(normals.size(), 24u);
    EXPECT_EQ(f32_at(normals, 12), 4.0f);
    const auto layer0 = buffer.column(VertexAttribute::Uv, 0);
    const auto layer1 = buffer.column(VertexAttribute::Uv, 1);
    // Each layer has a column of its own, 8 bytes per vertex, so vertex 1 of layer 1 starts at
    // byte 8.
    ASSERT_EQ(layer1.size(), 16u);
    EXPECT_TRUE(zero(layer0));
    EXPECT_EQ(f32_at(layer1, 8), 7.0f);
    EXPECT_EQ(f32_at(layer1, 12), 8.0f);
    // Slot s of vertex v is at (v * slots + s) in the weight columns.
    const auto bones = buffer.column(VertexAttribute::WeightBone);
    ASSERT_EQ(bones.size(), 12u);
    // Vertex 1, slot 1 is entry 1 * 3 + 1 = 4, at byte 8. The bone 0xBEEF is stored low byte
    // first.
    EXPECT_EQ(bones[8], std::byte{0xEF});
    EXPECT_EQ(bones[9], std::byte{0xBE});
    EXPECT_TRUE(zero(bones.first(8)));
    EXPECT_TRUE(zero(bones.subspan(10)));
    const auto weights = buffer.column(VertexAttribute::WeightValue);
    ASSERT_EQ(weights.size(), 24u);
    // Entry 4 of 4-byte values sits at byte 16.
    EXPECT_EQ(f32_at(weights, 16), 0.5f);
    EXPECT_TRUE(zero(weights.first(16)));
    EXPECT_TRUE(zero(weights.subspan(20)));
    const auto colors = buffer.column(VertexAttribute::Color);
    ASSERT_EQ(colors.size(), 8u);
    EXPECT_TRUE(zero(colors.first(4)));
    // Colours take 4 bytes per vertex in RGBA order, so vertex 1 starts at byte 4.
    EXPECT_EQ(colors[4], std::byte{0x11});
    EXPECT_EQ(colors[7], std::byte{0x44});
}

// Copies share the columns until one of them changes: then it gets its own, and what a
// holder of the old columns sees stays as it was. A block from a pool, whose count of
// owners is the pool's, behaves the same.
TEST(VertexBufferTest, ACopyChangesOnlyItself) {
    for (const bool pooled : {false, true}) {
        const auto pool = kadrun::SmallBlockPool::create();
        VertexBuffer original(1, 1, false);
        // The second argument chooses a pool block or, with nullptr, a heap block.
        original.create_vertices(2, pooled ? pool.get() : nullptr);
        original.set_position(1, {1, 2, 3});
        // With no other holder, a write must not move the column.
        const std::span<const std::byte> before = original.column(VertexAttribute::Position);
        original.set_position(0, {4, 4, 4});
        EXPECT_EQ(original.column(VertexAttribute::Position).data(), before.data())
            << "a block nobody else holds is changed in place (pooled " << pooled << ")";

        // Holding the block as an extra owner makes it shared, so the buffers' later writes must
        // copy it.
        const std::shared_ptr<std::byte[]> held = original.owner();
        const std::span<const std::byte> held_positions = original.column(VertexAttribute::Position);
        // Each of the copy's three changes happens on a shared block and must leave the original
        // untouched.
        VertexBuffer copy = original;
        copy.set_position(1, {9, 9, 9});
        copy.mutable_column(VertexAttribute::Uv, 0)[0] = std::byte{7};
        copy.create_vertex();
        EXPECT_EQ(copy.position(1), (Vector3{9, 9, 9}));
        EXPECT_EQ(copy.vertex_count(), 3u);
        EXPECT_EQ(original.position(1), (Vector3{1, 2, 3})) << "pooled " << pooled;
        EXPECT_EQ(original.uv(0, 0), Vector2{});
        EXPECT_EQ(original.vertex_count(), 2u);
        EXPECT_NE(copy, original);

        // The original is shared with held too, so this write also copies and held keeps the old
        // bytes.
        original.set_position(0, {5, 5, 5});
        EXPECT_EQ(original.position(0), (Vector3{5, 5, 5}));
        // The position column starts at the start of the block.
        EXPECT_EQ(held_positions.data(), held.get());
        float x;
        std::memcpy(&x, held_positions.data(), 4);
        // Vertex 0's x was 4 when the block was held, and the later write of 5 went to a fresh
        // block.
        EXPECT_EQ(x, 4.0f) << "the held columns never change (pooled " << pooled << ")";
    }
}

// All column starts at once are those that mutable_column gives one by one; a shared
// block is copied first, so what another holder sees stays as it was.
TEST(VertexBufferTest, MutableColumnsFindEveryColumn) {
    for (const bool colors : {false, true}) {
        VertexBuffer buffer(3, 2, colors);
        // Before there are any vertices there is no block, so the position pointer is null.
        EXPECT_EQ(buffer.mutable_columns().position, nullptr);  // nothing to fill yet
        buffer.create_vertices(5);
        const VertexBuffer copy = buffer;
        const VertexBuffer::MutableColumns at = buffer.mutable_columns();
        // The copy still shares the block, so mutable_columns must copy it before handing out
        // pointers.
        EXPECT_NE(at.position, copy.column(VertexAttribute::Position).data()) << "a shared block is copied first";
        EXPECT_EQ(at.position, buffer.mutable_column(VertexAttribute::Position).data());
        EXPECT_EQ(at.normal, buffer.mutable_column(VertexAttribute::Normal).data());
        for (std::uint64_t layer = 0; layer < 3; ++layer)
            EXPECT_EQ(at.uv + layer * at.uv_layer_step, buffer.mutable_column(VertexAttribute::Uv, layer).data()) << layer;
        EXPECT_EQ(at.weight_bone, buffer.mutable_column(VertexAttribute::WeightBone).data());
        EXPECT_EQ(at.weight_value, buffer.mutable_column(VertexAttribute::WeightValue).data());
        // Without colours there is no colour column and the pointer is null.
        EXPECT_EQ(at.color, colors ? buffer.mutable_column(VertexAttribute::Color).data() : nullptr);
        const float three = 3.0f;
        // Vertex 4's x is at 4 * 12 = 48 bytes. The write is seen by the buffer but not by its
        // copy.
        std::memcpy(at.position + 12 * 4, &three, 4);  // x of vertex 4
        EXPECT_EQ(buffer.position(4), (Vector3{3, 0, 0}));
        EXPECT_EQ(copy.position(4), Vector3{});
    }
}

// Blocks from a pool lie apart, each aligned for its kind, and stay valid after the
// pool's own handle is gone.
TEST(SmallBlockPoolTest, BlocksAreDisjointAlignedAndKeepThePoolAlive) {
    // Three thousand rounds alternate 1 to 7 byte blocks with 1 to 50 word blocks, so the word
    // blocks often follow odd sizes. Every byte block is filled with 0xAB and every word block
    // with its own round number, so any overlap would show up as a wrong value at the end.
    auto pool = kadrun::SmallBlockPool::create();
    std::vector<std::shared_ptr<std::uint32_t[]>> blocks;
    std::vector<std::shared_ptr<std::byte[]>> odd;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        odd.push_back(pool->take<std::byte>(1 + i % 7));
        std::memset(odd.back().get(), 0xAB, 1 + i % 7);
        blocks.push_back(pool->take<std::uint32_t>(1 + i % 50));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().get()) % alignof(std::uint32_t), 0u);
        for (std::uint32_t k = 0; k < 1 + i % 50; ++k) blocks.back()[k] = i;
    }
    // Dropping the pool's handle must not free blocks that are still held.
    pool.reset();
    for (std::uint32_t i = 0; i < blocks.size(); ++i)
        for (std::uint32_t k = 0; k < 1 + i % 50; ++k) ASSERT_EQ(blocks[i][k], i) << "block " << i;
}

TEST(VertexBufferTest, ValuesReadBackUnchanged) {
    VertexBuffer buffer(1, 2, true);
    const std::size_t v = buffer.create_vertex();
    // Even 1e30 must read back exactly, so values are stored without conversion.
    buffer.set_position(v, {-1.5f, 0.25f, 1e30f});
    buffer.set_normal(v, {0, -1, 0});
    buffer.set_uv(v, 0, {0.125f, -3});
    // 65535 is the largest bone that fits the 2-byte bone column. Slot 0 stays unset and must read
    // as zero.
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
    // create_vertices returns the index of the first new vertex and fills the new ones with zeros.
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
    // Creating no vertices adds nothing and returns the current count.
    EXPECT_EQ(buffer.create_vertices(0), 4u);
    EXPECT_EQ(buffer.vertex_count(), 4u);
}

using VertexBufferDeathTest = ::testing::Test;

// Each message is matched as a regular expression against the dying process's output.
TEST_F(VertexBufferDeathTest, AccessOutsideTheBufferIsFatal) {
    VertexBuffer buffer(1, 1, false);
    buffer.create_vertex();
    EXPECT_DEATH((void)buffer.position(1), "vertex index out of range");
    EXPECT_DEATH(buffer.set_normal(5, {}), "vertex index out of range");
    // There is one layer, so layer 1 is out of range; likewise slot 1 in the line after.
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
    // The largest 32-bit index must be kept as it is.
    faces.push({7, 4294967295u, 3});
    ASSERT_EQ(faces.face_count(), 2u);
    EXPECT_EQ(faces.face(0), (Face{0, 1, 2}));
    EXPECT_EQ(faces.face(1), (Face{7, 4294967295u, 3}));
    std::vector<Face> seen(faces.begin(), faces.end());
    EXPECT_EQ(seen, (std::vector<Face>{{0, 1, 2}, {7, 4294967295u, 3}}));
    // Held wound the other way round, as the file stores them.
    EXPECT_TRUE(std::ranges::equal(faces.wound_indices(), std::vector<std::uint32_t>{2, 1, 0, 3, 4294967295u, 7}));

    // A copy shares them until it changes; then the first buffer keeps its own.
    FaceBuffer copy = faces;
    // The pointer is taken while the two buffers still share their storage.
    const std::uint32_t* held = faces.wound_indices().data();
    copy.push({4, 5, 6});
    // The push gave the copy its own storage and left faces on the old one.
    EXPECT_NE(copy.wound_indices().data(), held);
    EXPECT_EQ(faces.face_count(), 2u);
    EXPECT_EQ(copy.face(2), (Face{4, 5, 6}));

    // The same for faces from a pool, once they have been handed out.
    const auto pool = kadrun::SmallBlockPool::create();
    FaceBuffer pooled;
    // One face takes three indices, written in stored order, so 3, 2, 1 reads back as face {1, 2,
    // 3}.
    const std::span<std::uint32_t> filled = pooled.append_unfilled(1, pool.get());
    filled[0] = 3;
    filled[1] = 2;
    filled[2] = 1;
    // Taking the owner makes the block shared, so the push below has to copy first.
    const std::shared_ptr<std::uint32_t[]> owner = pooled.owner();
    pooled.push({7, 8, 9});
    EXPECT_EQ(owner[0], 3u);
    EXPECT_NE(pooled.wound_indices().data(), owner.get());
    EXPECT_EQ(pooled.face(0), (Face{1, 2, 3}));
    EXPECT_EQ(pooled.face(1), (Face{7, 8, 9}));
}

}  // namespace
