#pragma once
// One JSON object built field by field on one line, for machine-readable output (run
// reports, torvex-info --json). Numbers are written as exact decimal integers; texts are
// UTF-8 with control characters, quotes and backslashes escaped.
//
// Byte strings such as paths need not be valid UTF-8. `bytes` writes them faithfully:
// the text with U+FFFD for each invalid sequence under `key`, and, only when the bytes
// are not valid UTF-8, every byte in hexadecimal under `key` + "_hex".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrun {

// `bytes` as a JSON string, quotes included; invalid UTF-8 becomes U+FFFD.
std::string json_string(std::string_view bytes);

// Every byte as two lower-case hexadecimal digits.
std::string hex_bytes(std::string_view bytes);

class JsonObject {
public:
    JsonObject& text(std::string_view key, std::string_view value);
    JsonObject& bytes(std::string_view key, std::string_view value);
    JsonObject& number(std::string_view key, std::uint64_t value);
    JsonObject& signed_number(std::string_view key, std::int64_t value);
    // A JSON number in the shortest form that reads back as the same f32; "nan", "inf"
    // and "-inf" as strings.
    JsonObject& real(std::string_view key, float value);
    JsonObject& optional_number(std::string_view key, std::optional<std::uint64_t> value);  // null when absent
    JsonObject& boolean(std::string_view key, bool value);
    // `json` must be a complete JSON value (an object or array built elsewhere).
    JsonObject& raw(std::string_view key, std::string_view json);

    // The object, from "{" to "}".
    std::string finish() const { return fields_.empty() ? "{}" : "{" + fields_ + "}"; }

private:
    void key(std::string_view name);
    std::string fields_;
};

}  // namespace kadrun
