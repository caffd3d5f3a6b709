#pragma once
// Copying and comparing the few bytes of a name or a small value: most are under 16
// bytes, and a few moves cost less than a library call.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kadrun::nexa_detail {

// Two overlapping words cover every size from one word to two.
inline void copy_bytes(std::byte* out, const std::byte* from, std::size_t size) noexcept {
    const auto copy_ends = [&]<class Word>(Word) {
        Word first;
        Word last;
        std::memcpy(&first, from, sizeof(Word));
        std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
        std::memcpy(out, &first, sizeof(Word));
        std::memcpy(out + size - sizeof(Word), &last, sizeof(Word));
    };
    if (size > 16)
        std::memcpy(out, from, size);
    else if (size >= 8)
        copy_ends(std::uint64_t{});
    else if (size >= 4)
        copy_ends(std::uint32_t{});
    else
        for (std::size_t at = 0; at < size; ++at) out[at] = from[at];
}

inline bool same_text(std::string_view left, std::string_view right) noexcept {
    if (left.size() != right.size()) return false;
    if (left.size() > 16) return left == right;
    for (std::size_t at = 0; at < left.size(); ++at)
        if (left[at] != right[at]) return false;
    return true;
}

}  // namespace kadrun::nexa_detail
