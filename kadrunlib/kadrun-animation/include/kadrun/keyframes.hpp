#pragma once
// The keyframes of one curve: a tagged value type for single keys, and the column store
// that holds a curve's keys.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#include "kadrun/check.hpp"
#include "kadrun/math.hpp"
#include "kadrun/value_iterator.hpp"

namespace kadrun {

// A compact tagged value: at most four floats and a tag, never a heap allocation.
class KeyframeValue {
public:
    // g++ takes a scoped enumerator for a shadow of the type alias of the same name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class Kind : std::uint8_t { Vector3, Quaternion, Bool, Float, None };
#pragma GCC diagnostic pop

    static constexpr KeyframeValue of_vector3(kadrun::Vector3 value) noexcept {
        return KeyframeValue(Kind::Vector3, {value.x, value.y, value.z, 0});
    }
    static constexpr KeyframeValue of_quaternion(Quaternion value) noexcept {
        return KeyframeValue(Kind::Quaternion, value);
    }
    static constexpr KeyframeValue of_bool(bool value) noexcept {
        return KeyframeValue(Kind::Bool, {value ? 1.0f : 0.0f, 0, 0, 0});
    }
    static constexpr KeyframeValue of_float(float value) noexcept {
        return KeyframeValue(Kind::Float, {value, 0, 0, 0});
    }
    static constexpr KeyframeValue none() noexcept { return KeyframeValue(Kind::None, {}); }

    constexpr Kind kind() const noexcept { return kind_; }

    // Each accessor requires the matching kind.
    constexpr kadrun::Vector3 vector3() const {
        KADRUN_CHECK(kind_ == Kind::Vector3, "keyframe value is not a Vector3");
        return {data_.x, data_.y, data_.z};
    }
    constexpr Quaternion quaternion() const {
        KADRUN_CHECK(kind_ == Kind::Quaternion, "keyframe value is not a Quaternion");
        return data_;
    }
    constexpr bool boolean() const {
        KADRUN_CHECK(kind_ == Kind::Bool, "keyframe value is not a Bool");
        return data_.x != 0.0f;
    }
    constexpr float number() const {
        KADRUN_CHECK(kind_ == Kind::Float, "keyframe value is not a Float");
        return data_.x;
    }

    friend constexpr bool operator==(const KeyframeValue&, const KeyframeValue&) = default;

private:
    constexpr KeyframeValue(Kind kind, Vector4 data) noexcept : data_(data), kind_(kind) {}

    // Unused components stay zero so that equality compares payloads only.
    Vector4 data_;
    Kind kind_;
};

struct Keyframe {
    std::uint32_t frame = 0;
    KeyframeValue value = KeyframeValue::none();
    friend constexpr bool operator==(const Keyframe&, const Keyframe&) = default;
};


// The keys of one curve, all of one value kind, in insertion order (unsorted; frames may
// repeat). They are kept as columns rather than as an array of tagged cells: the frame
// numbers in one column, and the values' floats in one column per component of a
// Vector3 (x, y, z), one column of four floats per key for a Quaternion, one float per
// key for a Float or a Bool (1 or 0), no column for None. A Vector3 key takes 16 bytes
// instead of 24, and each column is laid out as a Nexa file stores a curve's values, so
// the export can hand it to the tree without copying it. All the columns of a curve
// live in one block of memory, so a curve of a few keys costs one allocation.
//
// Copies of a Keyframes share the block until one of them changes it, so a writable
// span of a column lasts only until the Keyframes is next copied or changed. The block
// may be a stretch of a larger one that holds the keys of other curves too (see
// KeyframeBlocks); it is then changed in place until the Keyframes is first copied or
// its owner handed out, and copied first after that.
class Keyframes {
public:
    static constexpr std::size_t max_columns = 3;

    class const_iterator : public ValueIterator<const_iterator, Keyframe, std::input_iterator_tag> {
    public:
        const_iterator() = default;
        Keyframe operator*() const { return (*keys_)[index_]; }
        using ValueIterator::operator++;
        const_iterator& operator++() noexcept {
            ++index_;
            return *this;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        friend class Keyframes;
        const_iterator(const Keyframes* keys, std::size_t index) noexcept : keys_(keys), index_(index) {}
        const Keyframes* keys_ = nullptr;
        std::size_t index_ = 0;
    };

    explicit Keyframes(KeyframeValue::Kind kind);
    Keyframes(const Keyframes& other) noexcept;
    Keyframes& operator=(const Keyframes& other) noexcept;
    Keyframes(Keyframes&&) noexcept = default;
    Keyframes& operator=(Keyframes&&) noexcept = default;

    KeyframeValue::Kind kind() const noexcept { return kind_; }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    Keyframe operator[](std::size_t index) const;
    Keyframe back() const { return (*this)[size() - 1]; }
    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, size()}; }

    // Appends one key at the end; never sorts or replaces. The value must be of `kind()`.
    void push_back(std::uint32_t frame, KeyframeValue value);

    // Appends `count` keys whose frame numbers and column floats the caller then writes
    // in full, with the memory mapped in beforehand; returns the new stretches.
    struct Unfilled {
        std::span<std::uint32_t> frames;
        std::array<std::span<float>, max_columns> columns;
    };
    Unfilled append_unfilled(std::size_t count);

    std::span<const std::uint32_t> frames() const noexcept {
        if (!block_) return {};
        return {frames_in(block_.get()), size_};
    }

    // Three for a Vector3, one for a Quaternion, a Float or a Bool, none for None.
    std::size_t column_count() const noexcept { return column_count_; }
    std::span<const float> column(std::size_t index) const {
        KADRUN_CHECK(index < column_count_, "keyframe column out of range");
        if (!block_) return {};
        return {column_in(block_.get(), capacity_, index), size_ * floats_per_key()};
    }
    // For changing the values; copies the block first if it is shared.
    std::span<float> mutable_column(std::size_t index);
    // What keeps the columns alive, for holders that refer to them without copying them;
    // the columns it holds never change (a change copies them first).
    // Nothing may be written through it.
    const std::shared_ptr<std::byte[]>& owner() const noexcept {
        changes_in_place_ = false;
        return block_;
    }

    friend bool operator==(const Keyframes& left, const Keyframes& right);

private:
    friend class KeyframeBlocks;

    // Whether the block is in use by others, who must not see a change.
    bool shared() const noexcept { return !changes_in_place_ && block_.use_count() > 1; }
    std::size_t floats_per_key() const noexcept { return kind_ == KeyframeValue::Kind::Quaternion ? 4 : 1; }
    // Start of the frames, then of each column, in a block of `capacity` keys.
    std::uint32_t* frames_in(std::byte* block) const noexcept { return reinterpret_cast<std::uint32_t*>(block); }
    float* column_in(std::byte* block, std::size_t capacity, std::size_t index) const noexcept {
        return reinterpret_cast<float*>(block + 4 * capacity + 4 * capacity * floats_per_key() * index);
    }
    // A block of its own with room for `capacity` keys, holding the current keys.
    void reallocate(std::size_t capacity);
    // Room for `count` more keys in a block of its own.
    void make_room(std::size_t count);

    std::shared_ptr<std::byte[]> block_;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint8_t column_count_ = 0;
    KeyframeValue::Kind kind_;
    // Set while the block is a stretch of a larger shared block that only this Keyframes
    // sees; cleared by a copy or by handing out the owner.
    mutable bool changes_in_place_ = false;
};

// Carves the key blocks of many curves out of a few larger blocks, for a reader that
// makes thousands of curves of a few keys each: an allocation per larger block rather
// than one per curve.
class KeyframeBlocks {
public:
    // Gives `keys`, which has none yet, `count` keys of its kind, whose frame numbers and
    // column floats the caller then writes in full through the room returned. The keys
    // are given in place: a curve's Keyframes is not made elsewhere and moved in.
    Keyframes::Unfilled take(Keyframes& keys, std::size_t count);

private:
    // A larger block; curves of more than a quarter of it get blocks of their own. Small
    // enough to come from the heap, which is mapped in ahead in large pages.
    static constexpr std::size_t block_size = 64 * 1024;

    std::shared_ptr<std::byte[]> block_;
    std::size_t used_ = block_size;
};

}  // namespace kadrun
