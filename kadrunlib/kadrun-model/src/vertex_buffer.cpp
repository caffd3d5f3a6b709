/*
 * Stores vertices as columns in one block: positions, normals, each UV layer, weight bones, weight
 * values and optional colours follow one another, and each column has room for capacity_ vertices.
 * A column therefore starts at the per-vertex bytes of the columns in front of it times the
 * capacity. Copies share the block; writers check shared() and reallocate before storing, and
 * growth copies each column to its new offset. Small blocks may come from a SmallBlockPool, while
 * heap blocks are prefaulted. FaceBuffer keeps three 32-bit indices per face in one block and
 * follows the same sharing and growth steps.
 */
#include "kadrun/vertex_buffer.hpp"

#include <algorithm>
#include <cstring>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"

namespace kadrun {
namespace {

constexpr std::size_t vector3_size = 12;

// The first block is exactly the size asked for (a reader knows its count); later ones
// grow geometrically, as push_back does.
std::size_t grown_capacity(std::size_t capacity, std::size_t needed) noexcept {
    // Capacity 0 with 10 needed gives 10; capacity 10 with 11 needed gives 20; capacity 10 with 50
    // needed gives 50.
    return capacity == 0 ? needed : std::max(needed, 2 * capacity);
}

// Calls visit(attribute, layer) for every column that `vertices` has.
template <class Visit>
void for_each_column(const VertexBuffer& vertices, Visit&& visit) {
    // The visiting order matches the layout in column_start, from position at offset 0 to colour
    // last; copying, zeroing and comparing all go through this loop, so an attribute must be added
    // here, in column_start and in column_width alike.
    visit(VertexAttribute::Position, 0);
    visit(VertexAttribute::Normal, 0);
    for (std::uint64_t layer = 0; layer < vertices.uv_layers(); ++layer) visit(VertexAttribute::Uv, layer);
    visit(VertexAttribute::WeightBone, 0);
    visit(VertexAttribute::WeightValue, 0);
    if (vertices.colors()) visit(VertexAttribute::Color, 0);
}

}  // namespace

VertexBuffer::VertexBuffer(std::uint64_t uv_layers, std::uint64_t maximum_influence, bool colors) noexcept
    : uv_layers_(static_cast<std::uint32_t>(uv_layers)),
      maximum_influence_(static_cast<std::uint32_t>(maximum_influence)),
      stride_(0),
      colors_(colors) {
    // The stride is at least 24 bytes, so the SIZE_MAX / stride_ growth checks never divide by
    // zero.
    KADRUN_CHECK(uv_layers <= max_attribute_count && maximum_influence <= max_attribute_count,
                 "vertex buffer created with an absurd number of UV layers or weight slots");
    // At most 24 + 14 * max_attribute_count + 4 bytes.
    stride_ = static_cast<std::uint32_t>(2 * vector3_size + uv_size * static_cast<std::size_t>(uv_layers) +
                                         weight_size * static_cast<std::size_t>(maximum_influence) +
                                         (colors ? color_size : 0));
}

// A copy shares the block; a pooled one is then shared for good on both sides.
VertexBuffer::VertexBuffer(const VertexBuffer& other) noexcept
    : block_(other.block_), count_(other.count_), capacity_(other.capacity_), uv_layers_(other.uv_layers_),
      maximum_influence_(other.maximum_influence_), stride_(other.stride_), colors_(other.colors_),
      pooled_(other.pooled_), handed_out_(true) {
    // Both sides are flagged as having handed the block out; only reallocate clears the flag, when
    // a buffer moves to a block of its own.
    other.handed_out_ = true;
}

VertexBuffer& VertexBuffer::operator=(const VertexBuffer& other) noexcept {
    // Builds a temporary copy, which flags both sides, and moves it in; the self-check leaves a
    // self-assignment without effect.
    if (this != &other) *this = VertexBuffer(other);
    return *this;
}

std::size_t VertexBuffer::column_width(VertexAttribute attribute) const noexcept {
    // A weight slot takes 2 bytes in the bone column and 4 in the value column, so 4 slots make
    // those columns 8 and 16 bytes wide.
    const auto slots = static_cast<std::size_t>(maximum_influence_);
    switch (attribute) {
        case VertexAttribute::Position:
        case VertexAttribute::Normal: return vector3_size;
        case VertexAttribute::Uv: return uv_size;
        case VertexAttribute::WeightBone: return 2 * slots;
        case VertexAttribute::WeightValue: return 4 * slots;
        case VertexAttribute::Color: return color_size;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

std::size_t VertexBuffer::column_start(VertexAttribute attribute, std::uint64_t layer,
                                       std::size_t capacity) const noexcept {
    const auto layers = static_cast<std::size_t>(uv_layers_);
    const auto slots = static_cast<std::size_t>(maximum_influence_);
    std::size_t before = 0;  // bytes per vertex of the columns in front
    switch (attribute) {
        case VertexAttribute::Position: before = 0; break;
        case VertexAttribute::Normal: before = vector3_size; break;
        case VertexAttribute::Uv: before = 2 * vector3_size + uv_size * static_cast<std::size_t>(layer); break;
        case VertexAttribute::WeightBone: before = 2 * vector3_size + uv_size * layers; break;
        case VertexAttribute::WeightValue: before = 2 * vector3_size + uv_size * layers + 2 * slots; break;
        case VertexAttribute::Color: before = 2 * vector3_size + uv_size * layers + weight_size * slots; break;
    }
    // With capacity 100 the normal column starts at 12 * 100 = 1200 and UV layer 1 at (24 +
    // uv_size) * 100.
    return before * capacity;
}

std::span<const std::byte> VertexBuffer::column(VertexAttribute attribute, std::uint64_t layer) const {
    KADRUN_CHECK(attribute != VertexAttribute::Uv || layer < uv_layers_, "vertex buffer UV layer out of range");
    KADRUN_CHECK(attribute != VertexAttribute::Color || colors_, "colour access on a vertex buffer without colours");
    // A buffer that has never allocated has no block, and every column reads as empty.
    if (!block_) return {};
    // Only the first count_ entries are shown; the rest of the column up to capacity_ is unused
    // room.
    return {block_.get() + column_start(attribute, layer, capacity_), count_ * column_width(attribute)};
}

std::span<std::byte> VertexBuffer::mutable_column(VertexAttribute attribute, std::uint64_t layer) {
    // Going through column runs its range checks and gives the length; an empty span returns at
    // once without unsharing anything.
    const std::span<const std::byte> shown = column(attribute, layer);
    if (shown.empty()) return {};
    // Unsharing keeps the capacity, so the offset is unchanged, but the base pointer is taken only
    // afterwards because reallocate replaces block_.
    if (shared()) reallocate(capacity_);
    return {block_.get() + column_start(attribute, layer, capacity_), shown.size()};
}

VertexBuffer::MutableColumns VertexBuffer::mutable_columns() {
    if (!block_) return {};
    if (shared()) reallocate(capacity_);
    std::byte* const block = block_.get();
    // uv points at layer 0, and layer n starts n * uv_layer_step bytes further on; color is null
    // when the buffer has no colours.
    return MutableColumns{
        .position = block + column_start(VertexAttribute::Position, 0, capacity_),
        .normal = block + column_start(VertexAttribute::Normal, 0, capacity_),
        .uv = block + column_start(VertexAttribute::Uv, 0, capacity_),
        .uv_layer_step = uv_size * capacity_,
        .weight_bone = block + column_start(VertexAttribute::WeightBone, 0, capacity_),
        .weight_value = block + column_start(VertexAttribute::WeightValue, 0, capacity_),
        .color = colors_ ? block + column_start(VertexAttribute::Color, 0, capacity_) : nullptr,
    };
}

void VertexBuffer::reallocate(std::size_t capacity, SmallBlockPool* pool) {
    // Together with the multiplication below, this keeps the block's byte size within size_t.
    KADRUN_CHECK(capacity <= SIZE_MAX / stride_, "vertex buffer grows too large");
    const std::size_t size = capacity * stride_;
    // A block is taken from the pool only when a pool is given and the whole block fits its
    // largest block; otherwise it comes from the heap.
    const bool pooled = pool != nullptr && size <= SmallBlockPool::largest_block;
    auto fresh = pooled ? pool->take<std::byte>(size) : std::make_shared_for_overwrite<std::byte[]>(size);
    // Large blocks are filled in full at once: map them in one call rather than by faults.
    if (!pooled) prefault_for_write(fresh.get(), size);
    // Each column moves on its own because its start scales with capacity: growing from 10 to 20
    // vertices moves the normal column from byte 120 to byte 240. Empty columns are skipped, which
    // also covers a buffer with no block yet.
    for_each_column(*this, [&](VertexAttribute attribute, std::uint64_t layer) {
        const std::size_t bytes = count_ * column_width(attribute);
        if (bytes > 0)
            std::memcpy(fresh.get() + column_start(attribute, layer, capacity),
                        block_.get() + column_start(attribute, layer, capacity_), bytes);
    });
    // Assigning drops this buffer's hold on the old block, while copies that shared it keep
    // theirs.
    block_ = std::move(fresh);
    capacity_ = capacity;
    pooled_ = pooled;
    // The new block belongs to this buffer alone, so it is no longer flagged as handed out.
    handed_out_ = false;
}

std::size_t VertexBuffer::create_vertex() { return create_vertices(1); }

std::size_t VertexBuffer::append_unfilled(std::size_t count, SmallBlockPool* pool) {
    const std::size_t first = count_;
    // With count 0 this returns count_ and leaves storage alone, even when the block is shared.
    if (count == 0) return first;
    // Checks that the grown count times stride_ still fits in size_t.
    KADRUN_CHECK(count <= SIZE_MAX / stride_ - count_, "vertex buffer grows too large");
    const std::size_t needed = count_ + count;
    // A buffer with enough room but a shared block still reallocates at the same capacity before
    // the count grows.
    if (needed > capacity_)
        reallocate(grown_capacity(capacity_, needed), pool);
    else if (shared())
        reallocate(capacity_, pool);
    // The new entries are left unfilled, so callers must write every column for them.
    count_ = needed;
    return first;
}

std::size_t VertexBuffer::create_vertices(std::size_t count, SmallBlockPool* pool) {
    const std::size_t first = append_unfilled(count, pool);
    if (count == 0) return first;
    // Zeros the new entries column by column; in each column they start at first * width, so first
    // 10 in a 12-byte column begins 120 bytes in.
    for_each_column(*this, [&](VertexAttribute attribute, std::uint64_t layer) {
        const std::size_t width = column_width(attribute);
        std::memset(block_.get() + column_start(attribute, layer, capacity_) + first * width, 0, count * width);
    });
    return first;
}

void VertexBuffer::reserve(std::size_t count) {
    // Takes a number of vertices beyond count_, not a total.
    KADRUN_CHECK(count <= SIZE_MAX / stride_ - count_, "vertex buffer reservation too large");
    if (count_ + count > capacity_) reallocate(count_ + count);
}

std::size_t VertexBuffer::locate(VertexAttribute attribute, std::uint64_t layer, std::size_t vertex,
                                 std::size_t offset, std::size_t size) const {
    // The vertex is checked against count_ and the byte range against the column width before any
    // offset is formed.
    KADRUN_CHECK(vertex < count_, "vertex index out of range");
    KADRUN_CHECK(offset + size <= column_width(attribute), "vertex attribute outside the vertex");
    return column_start(attribute, layer, capacity_) + vertex * column_width(attribute) + offset;
}

std::byte* VertexBuffer::writable(VertexAttribute attribute, std::uint64_t layer, std::size_t vertex,
                                  std::size_t offset, std::size_t size) {
    // The offset is found and checked before unsharing; reallocate keeps capacity_, so the offset
    // still names the same entry in the new block.
    const std::size_t at = locate(attribute, layer, vertex, offset, size);
    if (shared()) reallocate(capacity_);
    return block_.get() + at;
}

Vector3 VertexBuffer::position(std::size_t vertex) const {
    return load_le<Vector3>(block_.get() + locate(VertexAttribute::Position, 0, vertex, 0, vector3_size));
}

void VertexBuffer::set_position(std::size_t vertex, Vector3 value) {
    store_le(writable(VertexAttribute::Position, 0, vertex, 0, vector3_size), value);
}

Vector3 VertexBuffer::normal(std::size_t vertex) const {
    return load_le<Vector3>(block_.get() + locate(VertexAttribute::Normal, 0, vertex, 0, vector3_size));
}

void VertexBuffer::set_normal(std::size_t vertex, Vector3 value) {
    store_le(writable(VertexAttribute::Normal, 0, vertex, 0, vector3_size), value);
}

Vector2 VertexBuffer::uv(std::size_t vertex, std::uint64_t layer) const {
    KADRUN_CHECK(layer < uv_layers_, "vertex buffer UV layer out of range");
    return load_le<Vector2>(block_.get() + locate(VertexAttribute::Uv, layer, vertex, 0, uv_size));
}

void VertexBuffer::set_uv(std::size_t vertex, std::uint64_t layer, Vector2 value) {
    KADRUN_CHECK(layer < uv_layers_, "vertex buffer UV layer out of range");
    store_le(writable(VertexAttribute::Uv, layer, vertex, 0, uv_size), value);
}

VertexWeight VertexBuffer::weight(std::size_t vertex, std::uint64_t slot) const {
    // Slot s sits at 2 * s in the bone column and 4 * s in the value column, so slot 3 uses bytes
    // 6 to 7 and 12 to 15.
    KADRUN_CHECK(slot < maximum_influence_, "vertex buffer weight slot out of range");
    const auto s = static_cast<std::size_t>(slot);
    return VertexWeight{
        load_le<std::uint16_t>(block_.get() + locate(VertexAttribute::WeightBone, 0, vertex, 2 * s, 2)),
        load_le<float>(block_.get() + locate(VertexAttribute::WeightValue, 0, vertex, 4 * s, 4))};
}

void VertexBuffer::set_weight(std::size_t vertex, std::uint64_t slot, VertexWeight value) {
    KADRUN_CHECK(slot < maximum_influence_, "vertex buffer weight slot out of range");
    const auto s = static_cast<std::size_t>(slot);
    store_le(writable(VertexAttribute::WeightBone, 0, vertex, 2 * s, 2), value.bone);
    store_le(writable(VertexAttribute::WeightValue, 0, vertex, 4 * s, 4), value.weight);
}

VertexColor VertexBuffer::color(std::size_t vertex) const {
    KADRUN_CHECK(colors_, "colour access on a vertex buffer without colours");
    const std::byte* at = block_.get() + locate(VertexAttribute::Color, 0, vertex, 0, color_size);
    // The channels are stored one byte each, in r, g, b, a order.
    return VertexColor{load_le<std::uint8_t>(at), load_le<std::uint8_t>(at + 1), load_le<std::uint8_t>(at + 2),
                       load_le<std::uint8_t>(at + 3)};
}

void VertexBuffer::set_color(std::size_t vertex, VertexColor value) {
    KADRUN_CHECK(colors_, "colour access on a vertex buffer without colours");
    std::byte* at = writable(VertexAttribute::Color, 0, vertex, 0, color_size);
    store_le(at, value.r);
    store_le(at + 1, value.g);
    store_le(at + 2, value.b);
    store_le(at + 3, value.a);
}

bool operator==(const VertexBuffer& left, const VertexBuffer& right) {
    // Shape and count are compared first, then each column over count_ entries only, so capacity
    // never matters and two empty buffers of the same shape are equal.
    if (left.uv_layers_ != right.uv_layers_ || left.maximum_influence_ != right.maximum_influence_ ||
        left.colors_ != right.colors_ || left.count_ != right.count_)
        return false;
    bool equal = true;
    for_each_column(left, [&](VertexAttribute attribute, std::uint64_t layer) {
        equal = equal && std::ranges::equal(left.column(attribute, layer), right.column(attribute, layer));
    });
    return equal;
}

// ---- FaceBuffer -------------------------------------------------------------------

FaceBuffer::FaceBuffer(const FaceBuffer& other) noexcept
    : count_(other.count_), capacity_(other.capacity_), pooled_(other.pooled_), handed_out_(true),
      block_(other.block_) {
    other.handed_out_ = true;
}

FaceBuffer& FaceBuffer::operator=(const FaceBuffer& other) noexcept {
    if (this != &other) *this = FaceBuffer(other);
    return *this;
}

void FaceBuffer::reallocate(std::size_t capacity, SmallBlockPool* pool) {
    KADRUN_CHECK(capacity <= SIZE_MAX / 12, "face buffer grows too large");
    // Each face takes 12 bytes, three 32-bit indices.
    const bool pooled = pool != nullptr && 12 * capacity <= SmallBlockPool::largest_block;
    auto fresh = pooled ? pool->take<std::uint32_t>(3 * capacity)
                        : std::make_shared_for_overwrite<std::uint32_t[]>(3 * capacity);
    if (!pooled) prefault_for_write(fresh.get(), 12 * capacity);
    // Faces are contiguous, so one copy moves all live faces, unlike the per-column copy for
    // vertices.
    if (count_ > 0) std::memcpy(fresh.get(), block_.get(), 12 * count_);
    block_ = std::move(fresh);
    capacity_ = capacity;
    pooled_ = pooled;
    handed_out_ = false;
}

void FaceBuffer::make_room(std::size_t count, SmallBlockPool* pool) {
    KADRUN_CHECK(count <= SIZE_MAX / 12 - count_, "face buffer grows too large");
    const std::size_t needed = count_ + count;
    // Same growth rule as for vertices; a shared block with enough room is still copied at the
    // same capacity.
    if (needed > capacity_)
        reallocate(grown_capacity(capacity_, needed), pool);
    else if (shared())
        reallocate(capacity_, pool);
}

void FaceBuffer::reserve(std::size_t count) {
    // Takes a total face count rather than a number beyond count_; a value no larger than the
    // capacity does nothing.
    if (count > capacity_) reallocate(count);
}

void FaceBuffer::push(Face face) {
    make_room(1);
    std::uint32_t* at = block_.get() + 3 * count_;
    // The indices are stored as c, b, a; face reads them back in reverse, while wound_indices
    // hands out the stored order.
    at[0] = face.c;
    at[1] = face.b;
    at[2] = face.a;
    ++count_;
}

std::span<std::uint32_t> FaceBuffer::append_unfilled(std::size_t count, SmallBlockPool* pool) {
    // With count 0 nothing is touched and an empty span comes back.
    if (count == 0) return {};
    make_room(count, pool);
    std::uint32_t* at = block_.get() + 3 * count_;
    count_ += count;
    // The span covers 3 * count indices that the caller must fill; it points into block_ as it
    // stands after make_room.
    return {at, 3 * count};
}

Face FaceBuffer::face(std::size_t index) const {
    KADRUN_CHECK(index < count_, "face index out of range");
    const std::uint32_t* at = block_.get() + 3 * index;
    return Face{at[2], at[1], at[0]};
}

std::span<const std::uint32_t> FaceBuffer::wound_indices() const noexcept {
    if (!block_) return {};
    // Gives count_ faces in storage order, three indices each.
    return {block_.get(), 3 * count_};
}

}  // namespace kadrun
