/*
 * Builds JSON text. json_string quotes and escapes one string, and hex_bytes spells out raw bytes.
 * JsonObject collects "name": value fields in `fields_`: each method first calls key, which adds
 * the separator and the quoted name, and then appends its value.
 */
#include "kadrun/json_object.hpp"

#include <charconv>
#include <cmath>

#include "kadrun/utf8.hpp"

namespace kadrun {

std::string json_string(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    // Invalid bytes become U+FFFD first, so the quoted result is valid UTF-8. Bytes of 0x80 and
    // above are then copied as they are.
    const std::string text = to_lossy_utf8(bytes);
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (b < 0x20 || b == 0x7F) {
            out += "\\u00";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string hex_bytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

void JsonObject::key(std::string_view name) {
    // The ", " separator goes only before the second and later fields.
    if (!fields_.empty()) fields_ += ", ";
    fields_ += json_string(name);
    fields_ += ": ";
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value) {
    key(name);
    fields_ += json_string(value);
    return *this;
}

JsonObject& JsonObject::bytes(std::string_view name, std::string_view value) {
    text(name, value);
    if (!is_valid_utf8(value)) {
        key(std::string(name) + "_hex");
        fields_ += '"' + hex_bytes(value) + '"';
    }
    return *this;
}

JsonObject& JsonObject::number(std::string_view name, std::uint64_t value) {
    key(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::signed_number(std::string_view name, std::int64_t value) {
    key(name);
    fields_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::real(std::string_view name, float value) {
    key(name);
    // JSON has no NaN or infinity, so these are written as the strings "nan", "inf" and "-inf".
    if (!std::isfinite(value)) {
        fields_ += std::isnan(value) ? "\"nan\"" : value < 0 ? "\"-inf\"" : "\"inf\"";
        return *this;
    }
    char digits[64];
    // to_chars with no format writes the shortest text that reads back as the same float.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    fields_.append(digits, result.ptr);
    return *this;
}

JsonObject& JsonObject::optional_number(std::string_view name, std::optional<std::uint64_t> value) {
    if (value) return number(name, *value);
    key(name);
    fields_ += "null";
    return *this;
}

JsonObject& JsonObject::boolean(std::string_view name, bool value) {
    key(name);
    fields_ += value ? "true" : "false";
    return *this;
}

// `json` is inserted as given, so the caller must pass a complete JSON value.
JsonObject& JsonObject::raw(std::string_view name, std::string_view json) {
    key(name);
    fields_ += json;
    return *this;
}

}  // namespace kadrun
