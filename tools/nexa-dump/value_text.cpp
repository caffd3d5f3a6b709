/*
 * Spells single Nexa values for both dumps. Floating values go through std::to_chars, strings are
 * made lossy UTF-8 and escaped byte by byte, and fixed-width values are chosen by kind. Notation
 * picks where text and JSON differ: quoting of non-finite numbers and 64-bit hashes, escape forms,
 * and vector brackets.
 */
#include "value_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "kadrun/utf8.hpp"

namespace nexa_dump {
namespace {

template <class F>
std::string floating_text(F value, Notation notation) {
    // Non-finite values become words before to_chars sees them; JSON gets them quoted, since JSON
    // has no literal for them.
    if (!std::isfinite(value)) {
        const std::string word = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
        return notation == Notation::Json ? '"' + word + '"' : word;
    }
    char digits[64];
    // to_chars with no format gives the shortest form that reads back exactly; 64 characters is
    // more than any float or double needs.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

void append_escape(std::string& out, unsigned char c, Notation notation) {
    static constexpr char hex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    if (notation == Notation::Json) {
        if (c == '\b') { out += "\\b"; return; }
        if (c == '\f') { out += "\\f"; return; }
        out += "\\u00";
    } else {
        out += "\\x";
    }
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '"' || c == '\\'; }

}  // namespace

std::string float_text(float value, Notation notation) { return floating_text(value, notation); }
std::string double_text(double value, Notation notation) { return floating_text(value, notation); }

std::string quoted(std::string_view bytes, Notation notation) {
    // Invalid sequences become U+FFFD first, so bytes at or above 0x80 arrive as valid UTF-8 and
    // pass through unescaped.
    const std::string text = kadrun::to_lossy_utf8(bytes);
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (needs_escape(b))
            append_escape(out, b, notation);
        else
            out += c;
    }
    out += '"';
    return out;
}

std::string fixed_value_text(const kadrun::nexa_check::NexaPropertyView& property, std::size_t i, Notation notation) {
    using kadrun::nexa_check::NexaKind;
    switch (property.kind) {
        case NexaKind::Byte:
        case NexaKind::Short: return std::to_string(property.integer_at(i));
        case NexaKind::Integer32:
            // The low 32 bits are reread as two's complement, so a stored 0xFFFFFFFF prints as -1.
            return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(property.integer_at(i))));
        case NexaKind::Integer64: {
            const std::string hash = kadrun::nexa_check::nexa_hash_text(property.integer_at(i));
            return notation == Notation::Json ? '"' + hash + '"' : hash;
        }
        case NexaKind::Double: return double_text(property.double_at(i), notation);
        case NexaKind::Float: return float_text(property.float_at(i), notation);
        // String values have no fixed width; callers spell them with quoted, and this kind returns
        // an empty string.
        case NexaKind::String: break;
        case NexaKind::Vector2:
        case NexaKind::Vector3:
        case NexaKind::Vector4: {
            std::string out = notation == Notation::Json ? "[" : "(";
            // nexa_kind_components sets how many floats are read at index i.
            for (std::size_t c = 0; c < kadrun::nexa_check::nexa_kind_components(property.kind); ++c) {
                if (c > 0) out += ", ";
                out += float_text(property.float_at(i, c), notation);
            }
            out += notation == Notation::Json ? "]" : ")";
            return out;
        }
    }
    return {};
}

}  // namespace nexa_dump
