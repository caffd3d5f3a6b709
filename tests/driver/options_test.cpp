/*
 * Tests command-line parsing: parse_f32 turns one argument into a float, and parse_options takes
 * --scale and --skip-pause out of the argument list. parse_f32 must accept plain decimals,
 * exponents, and inf, infinity or nan in any case, round to the nearest even float, saturate huge
 * exponents, and refuse everything else. parse_options must use only the first well-formed scale
 * and the first --skip-pause, leaving every other argument in order as a path, with scale 1.0 when
 * none is taken. same_float compares bit for bit so the sign of zero is checked too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "options.hpp"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float largest = std::numeric_limits<float>::max();
// The smallest positive float, 2^-149, about 1.4e-45. Half of it, about 7.006e-46, is the rounding
// boundary tested below.
constexpr float smallest_subnormal = std::numeric_limits<float>::denorm_min();

// Equal bit for bit (so -0 differs from 0), or both NaN.
::testing::AssertionResult same_float(float expected, float actual) {
    // Checked first because NaN never equals itself and NaNs can differ in sign and payload bits.
    // So "-NAN" passes as any NaN.
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    if (std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(actual))
        return ::testing::AssertionSuccess();
    // The hex form shows the exact value, so neighbours such as 1.0 and the next float up can be
    // told apart. defaultfloat restores the stream afterwards.
    return ::testing::AssertionFailure() << "expected " << expected << " (" << std::hexfloat << expected
                                         << "), got " << actual << std::defaultfloat;
}

// Ties go to the even significand, for example 16777217 rounds down to 16777216. Any digit past
// the exact halfway point rounds up instead. 7.1e-46 lies above half the smallest subnormal and
// rounds up to it, while 7e-46 lies below and becomes 0. Exponents too large to hold saturate to
// inf or 0 instead of failing.
TEST(ParseF32, AcceptsTheGrammarAndRoundsToNearestEven) {
    struct Case {
        std::string text;
        float value;
    };
    const Case cases[] = {
        {"2", 2.0f},
        {"2.5", 2.5f},
        {"+2.5", 2.5f},
        {"-2.5", -2.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"007", 7.0f},
        {"0.1", 0.1f},
        {"1e3", 1000.0f},
        {"1E-3", 0.001f},
        {"2.5e+1", 25.0f},
        {"0", 0.0f},
        {"-0", -0.0f},
        {"-0.0e0", -0.0f},
        {"inf", inf},
        {"INF", inf},
        {"Infinity", inf},
        {"+iNfInItY", inf},
        {"-inf", -inf},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"NaN", std::numeric_limits<float>::quiet_NaN()},
        {"-NAN", std::numeric_limits<float>::quiet_NaN()},
        // 2^24 + 1 and 2^24 + 3 lie halfway between two f32: the even one wins.
        {"16777217", 16777216.0f},
        {"16777219", 16777220.0f},
        {"1.000000059604644775390625", 1.0f},
        {"1.0000000596046447753906250001", std::nextafter(1.0f, 2.0f)},
        {"3.4028235e38", largest},
        {"3.4028235677973366e38", largest},
        {"3.4028236e38", inf},
        {"1e39", inf},
        {"-1e39", -inf},
        {"1e99999999999999999999999", inf},
        {"99999999999999999999999999999999999999999", inf},
        {"1e-45", smallest_subnormal},
        {"7.1e-46", smallest_subnormal},
        {"7e-46", 0.0f},
        {"1e-50", 0.0f},
        {"-1e-50", -0.0f},
        {"0.0000000000000000000000000000000000000000000000000001", 0.0f},
        {"1e-99999999999999999999999", 0.0f},
        {"0e99999999999999999999999", 0.0f},
    };
    for (const Case& c : cases) {
        const std::optional<float> parsed = torvex::parse_f32(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_TRUE(same_float(c.value, *parsed)) << c.text;
    }
}

TEST(ParseF32, RefusesEverythingElse) {
    // Refused inputs include spaces, a trailing line feed, commas, underscores, hex, suffixes,
    // non-ASCII bytes, partial or extended names, NaN payloads, and signs or exponents without
    // digits.
    const std::string cases[] = {
        "",      "+",     "-",    ".",      "+.",    "e5",       ".e5",    "1e",       "1e+",
        "1e-",   "1.2.3", " 1",   "1 ",     "1,5",   "0x10",     "1f",     "--1",      "+-1",
        "++1",   "1..",   "abc",  "in",     "infin", "infinityy", "inf5",   "nan(1)",   "nanx",
        "1e5.5", "1e5e5", "\xd9\xa1", "1\n", "1_000", "\xef\xbc\x91", "e",    "E",        "inf e1",
    };
    for (const std::string& text : cases) EXPECT_FALSE(torvex::parse_f32(text).has_value()) << text;
}

TEST(ParseOptions, TakesScaleAndSkipPauseOutOfThePaths) {
    struct Case {
        std::vector<std::string> arguments;
        float scale;
        std::vector<std::string> paths;
    };
    // Each case gives the arguments, the expected scale and the paths left over. A repeated
    // "--scale" or "--skip-pause" is not consumed again and stays as a path. A value after "=" may
    // be wrapped in matching double or single quotes, which are stripped.
    const Case cases[] = {
        {{}, 1.0f, {}},
        {{"--scale", "2"}, 2.0f, {}},
        {{"x", "--scale", "4", "y"}, 4.0f, {"x", "y"}},
        {{"--scale", "-3"}, -3.0f, {}},
        {{"--scale", "nan"}, std::numeric_limits<float>::quiet_NaN(), {}},
        {{"--scale", "2", "--scale", "3"}, 2.0f, {"--scale", "3"}},
        {{"--scale=0.5"}, 0.5f, {}},
        {{"--scale=\"0.5\"", "a"}, 0.5f, {"a"}},
        {{"--scale='0.5'"}, 0.5f, {}},
        {{"--scale=2.5e1"}, 25.0f, {}},
        {{"--scale=2", "--scale=3"}, 2.0f, {"--scale=3"}},
        {{"--skip-pause", "a.movala"}, 1.0f, {"a.movala"}},
        {{"--skip-pause", "--skip-pause"}, 1.0f, {"--skip-pause"}},
        {{"a", "--skip-pause", "--scale", "2", "b"}, 2.0f, {"a", "b"}},
    };
    for (const Case& c : cases) {
        const torvex::Options options = torvex::parse_options(c.arguments);
        EXPECT_TRUE(same_float(c.scale, options.scale)) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(options.path_arguments, c.paths) << ::testing::PrintToString(c.arguments);
    }
}

TEST(ParseOptions, LeavesMissingOrInvalidValuesAmongThePaths) {
    // Each case fails to give a scale: the value is missing or does not parse, the option is
    // misspelled or in the wrong case, or "--scale 2" is a single argument. Such arguments are
    // kept whole as paths.
    const std::vector<std::vector<std::string>> cases = {
        {"--scale", "abc", "file.movala"},
        {"a", "--scale"},
        {"--scale", " 2"},
        {"--scale", "\xff"},
        {"--scale", "--scale=2"},  // the next argument is the value, whatever it looks like
        {"--scale=2", "--scale", "x"},  // the exact form is looked at first
        {"--scale="},
        {"--scale=\"0.5"},
        {"--scale=\"0.5'"},
        {"--scale=\""},
        {"--scale=\"\""},
        {"--scale=''"},
        {"--scale=abc"},
        {"--scale 2"},
        {"--SCALE", "2"},
        {"-scale", "2"},
        {"--scalex=2"},
        {"--scale:2"},
    };
    for (const auto& arguments : cases) {
        const torvex::Options options = torvex::parse_options(arguments);
        EXPECT_TRUE(same_float(1.0f, options.scale)) << ::testing::PrintToString(arguments);
        // The whole list comes back unchanged: when no scale is taken, nothing is removed.
        EXPECT_EQ(options.path_arguments, arguments);
    }
}

TEST(ParseOptions, RemovesSkipPauseEvenWhenScaleStays) {
    // The lone "--scale" has no value, so it stays a path, but the following "--skip-pause" is
    // still taken out rather than read as its value.
    const torvex::Options options = torvex::parse_options({"--scale", "--skip-pause"});
    EXPECT_EQ(options.scale, 1.0f);
    EXPECT_EQ(options.path_arguments, std::vector<std::string>{"--scale"});
}

}  // namespace
