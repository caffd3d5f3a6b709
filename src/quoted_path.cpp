/*
 * Quotes a path for messages by decoding it as UTF-8 one step at a time and appending either the
 * original bytes or an escape. Two sorted code-point range tables from the included file decide
 * which characters are printable and which are combining marks. Invalid bytes are escaped one by
 * one, so the output is valid UTF-8 and shows every input byte.
 */
#include "quoted_path.hpp"

#include <algorithm>
#include <span>

#include "kadrun/utf8.hpp"

namespace torvex {
namespace {

struct CodePointRange {
    char32_t first, last;
};

#include "unicode_printable_table.inc"

// Requires `ranges` sorted by code point and not overlapping, with each range inclusive at both
// ends; otherwise lower_bound may pick the wrong range.
bool in_ranges(std::span<const CodePointRange> ranges, char32_t code_point) noexcept {
    // The first range that ends at or after the code point is the only one that can hold it.
    const auto found = std::lower_bound(
        ranges.begin(), ranges.end(), code_point,
        [](const CodePointRange& range, char32_t value) { return range.last < value; });
    // Example: with ranges {0x10–0x1F, 0x30–0x3F} and 0x25, the search lands on 0x30–0x3F, whose
    // first is above 0x25, so the result is false.
    return found != ranges.end() && found->first <= code_point;
}

constexpr char hex_digits_lower[] = "0123456789abcdef";
constexpr char hex_digits_upper[] = "0123456789ABCDEF";

void append_unicode_escape(std::string& out, char32_t code_point) {
    out += "\\u{";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = hex_digits_lower[code_point & 0xF];
        code_point >>= 4;
    } while (code_point != 0);
    while (count > 0) out += digits[--count];
    out += '}';
}

// Always two upper-case digits, so 0x0A gives "\xFF"-style "\x0A".
void append_byte_escape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hex_digits_upper[byte >> 4];
    out += hex_digits_upper[byte & 0xF];
}

// The two-character escape of a character, or nothing when it has none.
std::string_view short_escape(char32_t code_point) noexcept {
    switch (code_point) {
        case U'"': return "\\\"";
        case U'\'': return "\\'";
        case U'\\': return "\\\\";
        case U'\t': return "\\t";
        case U'\r': return "\\r";
        case U'\n': return "\\n";
        case U'\0': return "\\0";
        default: return {};
    }
}

}  // namespace

bool is_printable(char32_t code_point) noexcept {
    return !in_ranges(not_printable_ranges, code_point);
}

bool is_combining_mark(char32_t code_point) noexcept {
    return in_ranges(combining_mark_ranges, code_point);
}

std::string_view unicode_table_version_text() noexcept { return unicode_table_version; }

std::string quote_path(std::string_view path) {
    std::string out = "\"";
    std::size_t position = 0;
    while (position < path.size()) {
        const kadrun::Utf8Step step = kadrun::decode_utf8(path, position);
        // On an invalid sequence the decoder's length says how many bytes to escape, so position
        // still advances and the loop moves on.
        if (!step.valid) {
            for (std::size_t i = 0; i < step.length; ++i)
                append_byte_escape(out, static_cast<unsigned char>(path[position + i]));
        } else if (const std::string_view escape = short_escape(step.code_point); !escape.empty()) {
            out += escape;
        } else if (!is_printable(step.code_point) || is_combining_mark(step.code_point)) {
            append_unicode_escape(out, step.code_point);
        } else {
            out.append(path.substr(position, step.length));
        }
        position += step.length;
    }
    out += '"';
    return out;
}

}  // namespace torvex
