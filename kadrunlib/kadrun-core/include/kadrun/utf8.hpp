#pragma once
// UTF-8 validation and decoding: source strings must be valid UTF-8, and paths (byte
// strings) are shown with U+FFFD in place of every invalid sequence.

#include <cstddef>
#include <string>
#include <string_view>

namespace kadrun {

struct Utf8Step {
    char32_t code_point;  // U+FFFD when not valid
    std::size_t length;   // bytes consumed, at least 1
    bool valid;
};

// Decodes the character that starts at `text[position]` (position < size). An invalid
// sequence consumes its maximal valid prefix, or one byte when there is none, so that
// each such subpart becomes one replacement character.
Utf8Step decode_utf8(std::string_view text, std::size_t position) noexcept;

bool is_valid_utf8(std::string_view text) noexcept;

// `text` with each invalid sequence replaced by U+FFFD.
std::string to_lossy_utf8(std::string_view text);

// `to_lossy_utf8`, with every control character (C0 U+0000-U+001F, DEL U+007F and C1
// U+0080-U+009F) replaced by U+FFFD too: text taken from outside, such as a file name,
// that is about to be shown on a terminal can then neither move the cursor nor start an
// escape sequence.
std::string to_terminal_safe_utf8(std::string_view text);

// Appends the UTF-8 encoding of a code point (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kadrun
