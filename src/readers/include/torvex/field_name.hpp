#pragma once
// The name of a field in the reader's error messages: a plain text ("header"), or a
// prefix, an index and a suffix ("bone name 12"). The indexed form is put together only
// when a message needs it, so that naming every field read costs no formatting.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvex {

class FieldName {
public:
    FieldName(const char* text) noexcept : prefix_(text) {}
    FieldName(std::string_view text) noexcept : prefix_(text) {}
    FieldName(const std::string& text) noexcept : prefix_(text) {}
    // `prefix`, a blank and `index`, then `suffix`; an over-long prefix or suffix is cut.
    FieldName(std::string_view prefix, std::uint64_t index, std::string_view suffix = {}) noexcept
        : prefix_(prefix), suffix_(suffix), index_(index), indexed_(true) {}

    // The text, composed at the first call (in a buffer of this object).
    std::string_view view() const noexcept {
        if (!indexed_) return prefix_;
        if (size_ == unset) compose();
        return {text_, size_};
    }
    operator std::string_view() const noexcept { return view(); }

private:
    static constexpr std::size_t capacity = 96;
    static constexpr std::size_t unset = static_cast<std::size_t>(-1);

    void compose() const noexcept {
        size_ = 0;
        append(prefix_);
        append(" ");
        const auto [end, code] = std::to_chars(text_ + size_, text_ + capacity, index_);
        if (code == std::errc{}) size_ = static_cast<std::size_t>(end - text_);
        append(suffix_);
    }

    void append(std::string_view part) const noexcept {
        const std::size_t n = std::min(part.size(), capacity - size_);
        std::copy_n(part.data(), n, text_ + size_);
        size_ += n;
    }

    std::string_view prefix_;
    std::string_view suffix_;
    std::uint64_t index_ = 0;
    bool indexed_ = false;
    mutable std::size_t size_ = unset;
    mutable char text_[capacity];  // only the first size_ bytes are written and read
};

}  // namespace torvex
