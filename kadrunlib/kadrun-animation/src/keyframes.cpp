/*
 * Stores a curve's keys in one byte block: the frame numbers come first, then each value column at
 * an offset set by the block's capacity. Copies share the block. mutable_column, push_back and
 * append_unfilled reach it through make_room or reallocate, which give a shared curve a private
 * copy before writing. KeyframeBlocks::take carves small curves out of one pooled block by
 * shared_ptr aliasing and sends large ones to append_unfilled. Appended room is uninitialised, so
 * every returned span must be filled before the keys are read.
 */
#include "kadrun/keyframes.hpp"

#include <algorithm>
#include <cstring>

#include "kadrun/prefault.hpp"

namespace kadrun {
namespace {

// A Vector3 splits into x, y and z columns, while a quaternion keeps its four floats side by side
// in one column.
std::uint8_t columns_of(KeyframeValue::Kind kind) noexcept {
    switch (kind) {
        case KeyframeValue::Kind::Vector3: return 3;
        case KeyframeValue::Kind::Quaternion:
        case KeyframeValue::Kind::Bool:
        case KeyframeValue::Kind::Float: return 1;
        case KeyframeValue::Kind::None: return 0;
    }
    return 0;
}

}  // namespace

Keyframes::Keyframes(KeyframeValue::Kind kind) : column_count_(columns_of(kind)), kind_(kind) {}

// Copying shares the block rather than duplicating its bytes, and the source loses its in-place
// mark.
Keyframes::Keyframes(const Keyframes& other) noexcept
    : block_(other.block_),
      size_(other.size_),
      capacity_(other.capacity_),
      column_count_(other.column_count_),
      kind_(other.kind_) {
    other.changes_in_place_ = false;
}

Keyframes& Keyframes::operator=(const Keyframes& other) noexcept {
    if (this == &other) return *this;
    block_ = other.block_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    column_count_ = other.column_count_;
    kind_ = other.kind_;
    changes_in_place_ = false;
    other.changes_in_place_ = false;
    return *this;
}

// A shared block is first copied at the same capacity, so the writes reach this curve only. A
// curve without a block yields an empty span.
std::span<float> Keyframes::mutable_column(std::size_t index) {
    KADRUN_CHECK(index < column_count_, "keyframe column out of range");
    if (!block_) return {};
    if (shared()) reallocate(capacity_);
    return {column_in(block_.get(), capacity_, index), size_ * floats_per_key()};
}

void Keyframes::reallocate(std::size_t capacity) {
    KADRUN_CHECK(capacity <= UINT32_MAX, "too many keyframes in one curve");
    // Each key takes four bytes of frame number plus four bytes per float of every column.
    const std::size_t key_bytes = 4 + 4 * floats_per_key() * column_count_;
    KADRUN_CHECK(capacity <= SIZE_MAX / key_bytes, "too many keyframes in one curve");
    auto fresh = std::make_shared_for_overwrite<std::byte[]>(capacity * key_bytes);
    // Large blocks are filled in full at once: map them in one call rather than by faults.
    prefault_for_write(fresh.get(), capacity * key_bytes);
    // Column offsets depend on capacity, so each column moves separately, and only the first size_
    // keys are copied.
    if (size_ > 0) {
        std::memcpy(frames_in(fresh.get()), frames_in(block_.get()), 4 * std::size_t{size_});
        for (std::size_t index = 0; index < column_count_; ++index)
            std::memcpy(column_in(fresh.get(), capacity, index), column_in(block_.get(), capacity_, index),
                        4 * floats_per_key() * size_);
    }
    block_ = std::move(fresh);
    capacity_ = static_cast<std::uint32_t>(capacity);
    changes_in_place_ = false;
}

void Keyframes::make_room(std::size_t count) {
    KADRUN_CHECK(count <= UINT32_MAX - size_, "too many keyframes in one curve");
    const std::size_t needed = size_ + count;
    // Example: with 4 of 4 keys held, adding 1 needs 5, so the block grows to max(5, 8) = 8. When
    // there is room enough, a shared block is still copied at the same capacity.
    if (needed > capacity_)
        // The first stretch is exactly the size asked for (a reader knows its key count);
        // later ones grow geometrically, as push_back does.
        reallocate(capacity_ == 0 ? needed : std::max(needed, 2 * std::size_t{capacity_}));
    else if (shared())
        reallocate(capacity_);
}

Keyframe Keyframes::operator[](std::size_t index) const {
    // Bool keys are stored as floats, and any nonzero one reads as true. Quaternion key i is the
    // four floats starting at 4 * i in column 0.
    KADRUN_CHECK(index < size(), "keyframe index out of range");
    std::byte* block = block_.get();
    const std::uint32_t frame = frames_in(block)[index];
    const auto at = [&](std::size_t column, std::size_t offset) { return column_in(block, capacity_, column)[offset]; };
    switch (kind_) {
        case KeyframeValue::Kind::Vector3:
            return {frame, KeyframeValue::of_vector3({at(0, index), at(1, index), at(2, index)})};
        case KeyframeValue::Kind::Quaternion:
            return {frame, KeyframeValue::of_quaternion(
                               {at(0, 4 * index), at(0, 4 * index + 1), at(0, 4 * index + 2), at(0, 4 * index + 3)})};
        case KeyframeValue::Kind::Bool: return {frame, KeyframeValue::of_bool(at(0, index) != 0.0f)};
        case KeyframeValue::Kind::Float: return {frame, KeyframeValue::of_float(at(0, index))};
        case KeyframeValue::Kind::None: break;
    }
    return {frame, KeyframeValue::none()};
}

void Keyframes::push_back(std::uint32_t frame, KeyframeValue value) {
    // make_room may replace the block, so the block pointer is read only after it.
    KADRUN_CHECK(value.kind() == kind_, "keyframe value kind does not match the curve attribute");
    make_room(1);
    std::byte* block = block_.get();
    const std::size_t at = size_;
    switch (kind_) {
        case KeyframeValue::Kind::Vector3: {
            const Vector3 v = value.vector3();
            column_in(block, capacity_, 0)[at] = v.x;
            column_in(block, capacity_, 1)[at] = v.y;
            column_in(block, capacity_, 2)[at] = v.z;
            break;
        }
        case KeyframeValue::Kind::Quaternion: {
            const Quaternion q = value.quaternion();
            float* out = column_in(block, capacity_, 0) + 4 * at;
            out[0] = q.x;
            out[1] = q.y;
            out[2] = q.z;
            out[3] = q.w;
            break;
        }
        case KeyframeValue::Kind::Bool: column_in(block, capacity_, 0)[at] = value.boolean() ? 1.0f : 0.0f; break;
        case KeyframeValue::Kind::Float: column_in(block, capacity_, 0)[at] = value.number(); break;
        case KeyframeValue::Kind::None: break;
    }
    frames_in(block)[at] = frame;
    ++size_;
}

Keyframes::Unfilled Keyframes::append_unfilled(std::size_t count) {
    Unfilled unfilled;
    // An empty request allocates nothing.
    if (count == 0) return unfilled;
    make_room(count);
    std::byte* block = block_.get();
    const std::size_t first = size_;
    unfilled.frames = std::span(frames_in(block) + first, count);
    for (std::size_t index = 0; index < column_count_; ++index)
        unfilled.columns[index] =
            std::span(column_in(block, capacity_, index) + first * floats_per_key(), count * floats_per_key());
    // The keys count as present at once although their bytes are uninitialised, so the caller must
    // fill every span before any read.
    size_ += static_cast<std::uint32_t>(count);
    return unfilled;
}

// The curve must be empty and blockless, since its block and counts are overwritten outright.
Keyframes::Unfilled KeyframeBlocks::take(Keyframes& keys, std::size_t count) {
    KADRUN_CHECK(keys.empty() && keys.block_ == nullptr, "keys taken from shared blocks into a curve that has keys");
    // One room, returned on every path, is filled where the caller keeps it: put
    // together here and copied out, it would be read back before its parts were stored.
    Keyframes::Unfilled unfilled;
    const std::size_t bytes = count * (4 + 4 * keys.floats_per_key() * keys.column_count_);
    // Large or empty: a block of its own (which also checks the count).
    if (count == 0 || count > UINT32_MAX / 32 || bytes > block_size / 4) {
        unfilled = keys.append_unfilled(count);
        return unfilled;
    }
    // When the rest of the pooled block is too small, a fresh one starts; the old block lives on
    // through the curves that alias it.
    if (bytes > block_size - used_) {
        block_ = std::make_shared_for_overwrite<std::byte[]>(block_size);
        prefault_for_write(block_.get(), block_size);
        used_ = 0;
    }
    // Every part of a block is a multiple of four bytes, so the floats stay aligned.
    std::byte* const block = block_.get() + used_;
    // The aliasing constructor makes the curve co-own the whole pooled block while pointing at its
    // slice. Capacity equals count, so column offsets fit exactly this slice, which stays marked
    // as changing in place until a copy or reallocation clears the mark.
    keys.block_ = std::shared_ptr<std::byte[]>(block_, block);
    keys.size_ = static_cast<std::uint32_t>(count);
    keys.capacity_ = static_cast<std::uint32_t>(count);
    keys.changes_in_place_ = true;
    used_ += bytes;
    unfilled.frames = std::span(keys.frames_in(block), count);
    for (std::size_t index = 0; index < keys.column_count_; ++index)
        unfilled.columns[index] = std::span(keys.column_in(block, count, index), count * keys.floats_per_key());
    return unfilled;
}

bool operator==(const Keyframes& left, const Keyframes& right) {
    // Capacity and block identity do not matter: curves compare by kind, frames and column values,
    // so two empty curves of one kind are equal.
    if (left.kind_ != right.kind_ || !std::ranges::equal(left.frames(), right.frames())) return false;
    for (std::size_t index = 0; index < left.column_count_; ++index)
        if (!std::ranges::equal(left.column(index), right.column(index))) return false;
    return true;
}

}  // namespace kadrun
