/*
 * Formats an elapsed time by choosing the largest unit that reaches one and printing the remainder
 * as fixed decimals with trailing zeros removed.
 */
#include "format_elapsed.hpp"

#include "kadrun/check.hpp"

namespace torvex {
namespace {

// `whole`, then `fraction` as `digits` decimals without trailing zeros, then `unit`.
std::string with_fraction(std::uint64_t whole, std::uint32_t fraction, int digits,
                          std::string_view unit) {
    std::string text = std::to_string(whole);
    std::string decimals(static_cast<std::size_t>(digits), '0');
    // Digits are filled from the right, so leading zeros are kept: fraction 5 over 6 digits gives
    // 000005, shown as 12.000005ms.
    for (int i = digits - 1; i >= 0; --i, fraction /= 10)
        decimals[static_cast<std::size_t>(i)] = static_cast<char>('0' + fraction % 10);
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    if (!decimals.empty()) text += '.' + decimals;
    text += unit;
    return text;
}

}  // namespace

std::string format_elapsed(std::uint64_t seconds, std::uint32_t nanoseconds) {
    // The check keeps the remainder below one second, so the millisecond branch never reaches
    // 1000ms.
    KADRUN_CHECK(nanoseconds < 1'000'000'000, "elapsed nanoseconds must be below one second");
    if (seconds > 0) return with_fraction(seconds, nanoseconds, 9, "s");
    // For 12,345,600ns this gives 12 and 345,600 over six digits, trimmed to 3456, so the result
    // is 12.3456ms.
    if (nanoseconds >= 1'000'000) return with_fraction(nanoseconds / 1'000'000, nanoseconds % 1'000'000, 6, "ms");
    if (nanoseconds >= 1'000) return with_fraction(nanoseconds / 1'000, nanoseconds % 1'000, 3, "\u00b5s");
    return std::to_string(nanoseconds) + "ns";
}

}  // namespace torvex
