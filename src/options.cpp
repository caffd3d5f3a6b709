/*
 * Parses the command line. A scale can be given as --scale followed by its value, or as
 * --scale=value; a --skip-pause word is dropped; everything else becomes a path argument.
 * parse_f32 accepts a scale value only if it is a strict decimal number or an inf or nan word, and
 * it maps out-of-range numbers to infinity or zero instead of failing. An option whose value does
 * not parse stays among the path arguments. Only the first occurrence of each form is looked at.
 */
#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "kadrun/utf8.hpp"

namespace torvex {
namespace {

constexpr std::string_view scale_option = "--scale";
constexpr std::string_view scale_option_joined = "--scale=";
constexpr std::string_view skip_pause_option = "--skip-pause";

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Only ASCII upper-case letters are folded, so lower_word must already be lower case;
// ranges::equal also requires the two lengths to match.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word) noexcept {
    return std::ranges::equal(text, lower_word, [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// The parts of a decimal number that passed the grammar.
struct DecimalNumber {
    std::string_view integer_digits;
    std::string_view fraction_digits;
    std::string_view exponent;  // sign and digits, empty when there is no exponent
};

// Accepts digits, an optional point with digits, and an optional exponent, with no leading sign:
// "1.", ".5" and "2e-3" pass, while "." and "1e" fail.
std::optional<DecimalNumber> split_decimal(std::string_view text) noexcept {
    DecimalNumber number;
    std::size_t i = 0;
    while (i < text.size() && is_digit(text[i])) ++i;
    number.integer_digits = text.substr(0, i);
    if (i < text.size() && text[i] == '.') {
        const std::size_t start = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        number.fraction_digits = text.substr(start, i - start);
    }
    if (number.integer_digits.empty() && number.fraction_digits.empty()) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t start = ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t digits_start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == digits_start) return std::nullopt;
        number.exponent = text.substr(start, i - start);
    }
    if (i != text.size()) return std::nullopt;
    return number;
}

// Whether a nonzero number that does not fit an f32 is too large (rather than too small):
// the decimal exponent of its first nonzero digit is then at least 0. Exponents are
// clamped, which cannot change the answer for numbers this far out of range.
bool is_beyond_largest(const DecimalNumber& number) noexcept {
    // Clamping at 2^40 keeps exponent * 10 from overflowing int64 on very long exponent strings,
    // and it is still far beyond any exponent that matters for an f32.
    constexpr std::int64_t clamp = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    std::string_view digits = number.exponent;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(clamp, exponent * 10 + (c - '0'));
    if (negative) exponent = -exponent;

    const auto first_integer = number.integer_digits.find_first_not_of('0');
    // With integer digits, the power of the leading nonzero digit is the exponent plus the number
    // of integer digits after it: "12e38" gives 38 + 1 = 39, so too large.
    if (first_integer != std::string_view::npos)
        return exponent + static_cast<std::int64_t>(number.integer_digits.size() - first_integer - 1) >= 0;
    const auto first_fraction = number.fraction_digits.find_first_not_of('0');
    if (first_fraction == std::string_view::npos) return false;  // zero is never out of range
    // For a purely fractional number, the first nonzero fraction digit sits at power minus its
    // position plus one: "0.001e-50" gives -50 - 3 = -53, so too small.
    return exponent - static_cast<std::int64_t>(first_fraction + 1) >= 0;
}

std::optional<float> parse_value_of_scale(std::string_view value) {
    if (!kadrun::is_valid_utf8(value)) return std::nullopt;
    return parse_f32(value);
}

// The value of `--scale=...`: quotes around it are removed; an unbalanced quote or an
// empty value means there is none.
std::optional<std::string_view> joined_scale_value(std::string_view argument) noexcept {
    std::string_view value = argument.substr(scale_option_joined.size());
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        // A lone quote character, or a value that does not end with the same quote it starts with,
        // gives no value: --scale='1.5' yields 1.5, but --scale='1.5" yields none.
        if (value.size() < 2 || value.back() != value.front()) return std::nullopt;
        value = value.substr(1, value.size() - 2);
    }
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<float> parse_f32(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    // The sign is removed first, so it applies to the inf and nan words as well as to numbers, and
    // a second sign fails split_decimal.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }

    constexpr float infinity = std::numeric_limits<float>::infinity();
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
        return negative ? -infinity : infinity;
    if (equals_ignoring_case(body, "nan")) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return negative ? -nan : nan;
    }

    const std::optional<DecimalNumber> number = split_decimal(body);
    if (!number) return std::nullopt;

    float value = 0.0f;
    // split_decimal has already rejected a second sign and any trailing text, so from_chars only
    // sees text that fits the grammar.
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value,
                                              std::chars_format::general);
    // On out-of-range, from_chars leaves value unchanged, so the digits decide the result instead:
    // 1e39 becomes infinity and 1e-50 becomes 0.
    if (error == std::errc::result_out_of_range) {
        value = is_beyond_largest(*number) ? infinity : 0.0f;
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    // Negating after the conversion gives -0.0 for "-0" and -inf for "-1e39".
    return negative ? -value : value;
}

Options parse_options(std::vector<std::string> arguments) {
    Options options;

    // The separate form takes precedence: if "--scale" appears anywhere, no --scale=... argument
    // is examined, and any such argument stays a path argument.
    const auto exact = std::ranges::find(arguments, scale_option);
    if (exact != arguments.end()) {
        const auto value_argument = exact + 1;
        // A --scale with nothing after it, or one whose next argument does not parse, stays among
        // the path arguments together with that argument.
        if (value_argument != arguments.end()) {
            if (const auto scale = parse_value_of_scale(*value_argument)) {
                options.scale = *scale;
                // Both the option and its value are erased, because the erased range ends one past
                // the value.
                arguments.erase(exact, value_argument + 1);
            }
        }
    } else {
        const auto joined = std::ranges::find_if(arguments, [](const std::string& argument) {
            return argument.starts_with(scale_option_joined);
        });
        if (joined != arguments.end()) {
            if (const auto value = joined_scale_value(*joined)) {
                if (const auto scale = parse_value_of_scale(*value)) {
                    options.scale = *scale;
                    arguments.erase(joined);
                }
            }
        }
    }

    const auto skip_pause = std::ranges::find(arguments, skip_pause_option);
    // --skip-pause takes no value and is only removed here; it sets no field of options.
    if (skip_pause != arguments.end()) arguments.erase(skip_pause);

    // Whatever remains, in its original order, becomes the path arguments, including any later
    // repeats of the options.
    options.path_arguments = std::move(arguments);
    return options;
}

}  // namespace torvex
