#include "format_scale.hpp"

#include <charconv>
#include <cmath>

#include "kadrun/check.hpp"

namespace torvex {

std::string format_scale(float scale) {
    if (std::isnan(scale)) return "NaN";
    if (std::isinf(scale)) return scale < 0 ? "-inf" : "inf";
    // The largest f32 has 39 integer digits; with sign, point and decimals 43 is enough.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, scale, std::chars_format::fixed, 2);
    KADRUN_CHECK(error == std::errc{}, "a finite f32 always fits 64 characters");
    return std::string(text, end);
}

}  // namespace torvex
