/*
 * Decodes UTF-8 one sequence at a time, checks whole strings, encodes code points, and copies text
 * with each malformed sequence, and optionally each control character, replaced by U+FFFD.
 * decode_utf8 is the core. is_valid_utf8 and replace_invalid both step through text by the length
 * it returns, and replace_invalid encodes each replacement with append_utf8. A failed decode
 * counts only the bytes before the offending one, so the next step starts again at that byte.
 */
#include "kadrun/utf8.hpp"

#include <cstdint>

namespace kadrun {
namespace {

constexpr char32_t replacement = U'\uFFFD';

// Continuation bytes have the bit pattern 10xxxxxx.
bool is_continuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// Covers C0 (below 0x20), DEL and C1 (0x7F through 0x9F).
bool is_control(char32_t code_point) noexcept { return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0); }

// Appends `text` with each invalid sequence, and each control character when
// `replace_controls`, as U+FFFD.
std::string replace_invalid(std::string_view text, bool replace_controls) {
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const Utf8Step step = decode_utf8(text, position);
        if (step.valid && !(replace_controls && is_control(step.code_point))) {
            // A valid sequence is copied as its original bytes, not re-encoded.
            out.append(text.substr(position, step.length));
        } else {
            append_utf8(out, replacement);
        }
        // Every step's length is at least 1, so the loop always advances.
        position += step.length;
    }
    return out;
}

}  // namespace

Utf8Step decode_utf8(std::string_view text, std::size_t position) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    // The caller must keep `position` below `text.size()`.
    const unsigned char lead = bytes[position];
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    char32_t code_point = 0;
    // The allowed range of the second byte narrows for E0, ED, F0 and F4 so that overlong
    // forms, surrogates and values above U+10FFFF are rejected at the earliest byte.
    unsigned char second_low = 0x80, second_high = 0xBF;
    // Leads C0 and C1 are excluded because they would only give overlong two-byte forms, and F5
    // and above would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        return {replacement, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // A truncated tail such as E2 82 at the end returns length 2.
        if (position + i >= size) return {replacement, i, false};
        const unsigned char byte = bytes[position + i];
        const bool in_range = i == 1 ? (byte >= second_low && byte <= second_high) : is_continuation(byte);
        if (!in_range) return {replacement, i, false};
        // Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code_point = (code_point << 6) | (byte & 0x3F);
    }
    return {code_point, length, true};
}

bool is_valid_utf8(std::string_view text) noexcept {
    std::size_t position = 0;
    while (position < text.size()) {
        // Runs of ASCII are the common case in names and paths.
        if (static_cast<unsigned char>(text[position]) < 0x80) {
            ++position;
            continue;
        }
        const Utf8Step step = decode_utf8(text, position);
        if (!step.valid) return false;
        position += step.length;
    }
    return true;
}

// Example: U+FFFD becomes EF BF BD.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_lossy_utf8(std::string_view text) { return replace_invalid(text, false); }

// Unlike to_lossy_utf8, this also replaces controls, so ESC (0x1B) becomes U+FFFD.
std::string to_terminal_safe_utf8(std::string_view text) { return replace_invalid(text, true); }

}  // namespace kadrun
