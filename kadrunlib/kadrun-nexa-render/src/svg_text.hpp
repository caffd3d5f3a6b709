#pragma once
// Pieces of SVG text: numbers in a fixed form, and names escaped for XML.

#include <string>
#include <string_view>

namespace kadrun::nexa_render {

// `value` with at most `decimals` digits after the point, trailing zeros dropped; the
// same text on every machine and in every locale.
std::string fixed_number(double value, int decimals);

// Text for an XML attribute or element: the five special characters escaped, every
// invalid UTF-8 sequence and every control character that XML does not allow as U+FFFD.
std::string xml_text(std::string_view bytes);

}  // namespace kadrun::nexa_render
