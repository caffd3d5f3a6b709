#pragma once
// Unaligned little-endian loads and stores. Torvex runs on x86-64 only, so a value's
// memory bytes are already in file order; memcpy keeps the access free of alignment
// and aliasing faults.

#include <bit>
#include <cstring>
#include <type_traits>

namespace kadrun {

static_assert(std::endian::native == std::endian::little,
              "binary formats are read and written by copying little-endian bytes");

template <class T>
    requires std::is_trivially_copyable_v<T>
inline T load_le(const void* source) noexcept {
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <class T>
    requires std::is_trivially_copyable_v<T>
inline void store_le(void* destination, const T& value) noexcept {
    std::memcpy(destination, &value, sizeof value);
}

}  // namespace kadrun
