/*
 * Checks three formatters behind the program's console text: the elapsed time, the scale value and
 * the file name shown for a path. Each test is a table of inputs and exact expected strings. A
 * failure message names the input that failed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "driver.hpp"
#include "format_elapsed.hpp"
#include "format_scale.hpp"

namespace {

// The largest unit whose whole part is at least 1 is used, nanosecond digits are kept, and
// trailing zeros are cut. For example, 12'345'600 ns is "12.3456ms". Seconds never grow into
// minutes, even at the uint64 maximum.
TEST(FormatElapsed, UsesTheLargestUnitAndDropsTrailingZeros) {
    struct Case {
        std::uint64_t seconds;
        std::uint32_t nanoseconds;
        std::string text;
    };
    const Case cases[] = {
        {2, 0, "2s"},
        {1, 500'000'000, "1.5s"},
        {1, 1, "1.000000001s"},
        {59, 999'999'999, "59.999999999s"},
        {std::numeric_limits<std::uint64_t>::max(), 0, "18446744073709551615s"},
        {0, 12'345'600, "12.3456ms"},
        {0, 1'000'000, "1ms"},
        {0, 999'999'999, "999.999999ms"},
        {0, 1'000, "1\xc2\xb5s"},
        {0, 1'500, "1.5\xc2\xb5s"},
        {0, 999'999, "999.999\xc2\xb5s"},
        {0, 999, "999ns"},
        {0, 1, "1ns"},
        {0, 0, "0ns"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(torvex::format_elapsed(c.seconds, c.nanoseconds), c.text) << c.seconds << "s " << c.nanoseconds;
}

// Rounding to two decimals follows the exact binary value. Zero keeps its sign. Huge values print
// every digit. NaN loses its sign, and the infinities are lower case.
TEST(FormatScale, ShowsTwoDecimalsAndNeverAnExponent) {
    struct Case {
        float scale;
        std::string text;
    };
    const Case cases[] = {
        {1.0f, "1.00"},
        {2.0f, "2.00"},
        {0.5f, "0.50"},
        {-2.5f, "-2.50"},
        {0.0f, "0.00"},
        {-0.0f, "-0.00"},
        {0.004f, "0.00"},
        {0.006f, "0.01"},
        {2.675f, "2.67"},  // the f32 nearest 2.675 lies below it
        {1e-10f, "0.00"},
        {1e30f, "1000000015047466219876688855040.00"},
        {std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.00"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(torvex::format_scale(c.scale), c.text) << c.text;
}

// Trailing slashes and a final "." are ignored. "/", "dir/.." and "" show as empty. Each invalid
// byte, a truncated sequence, and each control character is replaced, while valid multi-byte
// characters pass through.
TEST(DisplayFileName, ShowsTheLastComponentWithReplacementCharacters) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"walk.movala", "walk.movala"},
        {"dir/sub/walk.movala", "walk.movala"},
        {"dir/walk.movala/", "walk.movala"},
        {"dir/walk.movala/.", "walk.movala"},
        {"bad\xff.movala", "bad\xef\xbf\xbd.movala"},
        {"x/\xe2\x82.movala", "\xef\xbf\xbd.movala"},
        {"\xc3\xa9t\xc3\xa9.formeld", "\xc3\xa9t\xc3\xa9.formeld"},
        // Control characters (C0, DEL, C1) could drive the terminal.
        {"a\x1b[2J\r\n\x7f.movala", "a\xef\xbf\xbd[2J\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.movala"},
        {"\xc2\x80\xc2\x9f\xc2\xa0.movala", "\xef\xbf\xbd\xef\xbf\xbd\xc2\xa0.movala"},
        {"/", ""},
        {"dir/..", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(torvex::display_file_name(c.path), c.shown) << c.path;
}

}  // namespace
