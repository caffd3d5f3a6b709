/*
 * Formats numbers and escapes text for SVG output.
 */
#include "svg_text.hpp"

#include <charconv>
#include <cmath>

#include "kadrun/utf8.hpp"

namespace kadrun::nexa_render {

std::string fixed_number(double value, int decimals) {
    // Infinite and NaN values are written as "0".
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    std::string text(buffer, result.ptr);
    // Zeros are trimmed only after a point, so "100" stays whole; "2.50" becomes "2.5" and "3.00"
    // becomes "3".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value can round to "-0.00", which trims to "-0" and is then written as "0".
    if (text == "-0") text = "0";
    return text;
}

std::string xml_text(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const kadrun::Utf8Step step = kadrun::decode_utf8(bytes, at);
        const char32_t c = step.code_point;
        if (!step.valid || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            kadrun::append_utf8(text, 0xFFFD);
        else if (c == '&') text += "&amp;";
        else if (c == '<') text += "&lt;";
        else if (c == '>') text += "&gt;";
        else if (c == '"') text += "&quot;";
        else if (c == '\'') text += "&apos;";
        else text.append(bytes.substr(at, step.length));
        at += step.length;
    }
    return text;
}

}  // namespace kadrun::nexa_render
