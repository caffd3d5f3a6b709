#pragma once
// Whether a text has the form of the summary's elapsed time: 2s, 1.5s, 12.3456ms,
// 643.463µs, 999ns, 0ns. Written out by hand: std::regex draws false uninitialised-use
// warnings from g++ 12 under the sanitizers, which CI treats as errors.

#include <string_view>

inline bool is_elapsed_form(std::string_view text) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t digits = 0;
    while (digits < text.size() && is_digit(text[digits])) ++digits;
    if (digits == 0 || (digits > 1 && text[0] == '0')) return false;
    std::string_view rest = text.substr(digits);
    if (rest == "ns") return true;
    if (rest.starts_with('.')) {
        // A fraction keeps no trailing zeros.
        std::size_t end = 1;
        while (end < rest.size() && is_digit(rest[end])) ++end;
        if (end == 1 || rest[end - 1] == '0') return false;
        rest.remove_prefix(end);
    }
    return rest == "s" || rest == "ms" || rest == "\xc2\xb5s";
}
