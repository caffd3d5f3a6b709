#pragma once
// Field names with an index ("bone name 12") composed on the stack, so that naming a
// field for a possible error message costs no heap allocation.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torvex {

class FieldName {
public:
    // `prefix`, a blank and `index`, then `suffix`; an over-long prefix or suffix is cut.
    FieldName(std::string_view prefix, std::uint64_t index, std::string_view suffix = {}) noexcept {
        append(prefix);
        append(" ");
        const auto [end, code] = std::to_chars(text_ + size_, text_ + capacity, index);
        if (code == std::errc{}) size_ = static_cast<std::size_t>(end - text_);
        append(suffix);
    }

    std::string_view view() const noexcept { return {text_, size_}; }
    operator std::string_view() const noexcept { return view(); }

private:
    static constexpr std::size_t capacity = 96;

    void append(std::string_view part) noexcept {
        const std::size_t n = std::min(part.size(), capacity - size_);
        std::copy_n(part.data(), n, text_ + size_);
        size_ += n;
    }

    char text_[capacity];  // only the first size_ bytes are written and read
    std::size_t size_ = 0;
};

}  // namespace torvex
