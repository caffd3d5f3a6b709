#pragma once
// A growable array of plain values that holds up to N of them in itself and moves to
// the heap only beyond that: for the short lists that every one of many parts carries
// (a mesh's material index per UV layer), which would otherwise cost a heap block each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <new>
#include <type_traits>

#include "kadrun/check.hpp"

namespace kadrun {

template <class T, std::size_t N>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>,
                  "SmallVector holds plain values");
    static_assert(N > 0 && N < std::numeric_limits<std::uint32_t>::max());

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    SmallVector() noexcept {}
    SmallVector(std::initializer_list<T> values) { append(values.begin(), values.size()); }
    SmallVector(const SmallVector& other) { append(other.data(), other.size()); }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    SmallVector& operator=(const SmallVector& other) {
        if (this != &other) {
            clear();
            append(other.data(), other.size());
        }
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    SmallVector& operator=(std::initializer_list<T> values) {
        clear();
        append(values.begin(), values.size());
        return *this;
    }
    ~SmallVector() { release(); }

    // The values [first, last), replacing the current ones.
    void assign(const T* first, const T* last) {
        clear();
        append(first, static_cast<std::size_t>(last - first));
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    T* data() noexcept { return on_heap() ? heap_ : inline_; }
    const T* data() const noexcept { return on_heap() ? heap_ : inline_; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size_; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size_; }

    // Unchecked, as for std::vector.
    T& operator[](std::size_t index) noexcept { return data()[index]; }
    const T& operator[](std::size_t index) const noexcept { return data()[index]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size_ - 1]; }
    const T& back() const noexcept { return data()[size_ - 1]; }

    void reserve(std::size_t count) {
        if (count > capacity_) move_to_heap(count);
    }

    void push_back(const T& value) {
        if (size_ == capacity_) {
            KADRUN_CHECK(size_ < std::numeric_limits<std::uint32_t>::max(), "small vector grows too large");
            const T copy = value;  // `value` may live in the storage about to move
            move_to_heap(std::max<std::size_t>(2 * std::size_t{capacity_}, 1));
            data()[size_++] = copy;
            return;
        }
        data()[size_++] = value;
    }

    void clear() noexcept { size_ = 0; }

    friend bool operator==(const SmallVector& left, const SmallVector& right) noexcept {
        return left.size_ == right.size_ && std::equal(left.begin(), left.end(), right.begin());
    }

private:
    bool on_heap() const noexcept { return capacity_ > N; }

    void append(const T* values, std::size_t count) {
        reserve(size_ + count);
        if (count > 0) std::memcpy(data() + size_, values, count * sizeof(T));
        size_ += static_cast<std::uint32_t>(count);
    }

    // Room for `count` values in a heap block of its own, holding the current ones.
    void move_to_heap(std::size_t count) {
        KADRUN_CHECK(count <= std::numeric_limits<std::uint32_t>::max(), "small vector grows too large");
        T* block = static_cast<T*>(::operator new(count * sizeof(T)));
        if (size_ > 0) std::memcpy(block, data(), size_ * sizeof(T));
        release();
        heap_ = block;
        capacity_ = static_cast<std::uint32_t>(count);
    }

    void release() noexcept {
        if (on_heap()) ::operator delete(heap_);
        capacity_ = N;
    }

    // Leaves `other` empty, holding its values itself.
    void take(SmallVector& other) noexcept {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (other.on_heap())
            heap_ = other.heap_;
        else
            std::memcpy(inline_, other.inline_, size_ * sizeof(T));
        other.size_ = 0;
        other.capacity_ = N;
    }

    union {
        T inline_[N];
        T* heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = N;  // above N: the values are in heap_
};

}  // namespace kadrun
