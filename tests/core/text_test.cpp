/*
 * Table-driven tests for the text helpers: taking the last component of a path, splitting a file
 * name into stem and extension, and UTF-8 validation, lossy repair and encoding. Each case is
 * streamed into its failure message so that a failing row can be identified.
 */
#include "kadrun/path_name.hpp"
#include "kadrun/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace kadrun {
namespace {

using namespace std::string_view_literals;

TEST(PathFileName, TakesTheLastComponent) {
    const struct {
        std::string_view path;
        std::optional<std::string_view> name;
    } cases[] = {
        {"dir/a.movala", "a.movala"},   {"dir/a.movala/", "a.movala"}, {"dir/a.movala/.", "a.movala"},
        {"dir/a.movala/./", "a.movala"}, {"a", "a"},                   {"/a//", "a"},
        {"..", std::nullopt},           {"dir/..", std::nullopt},     {"/", std::nullopt},
        {"", std::nullopt},             {".", std::nullopt},          {"./", std::nullopt},
        {".hidden", ".hidden"},
    };
    // Trailing slashes and "." components are skipped, so "dir/a.movala/./" still gives
    // "a.movala". A last component of "..", and paths with no component left ("/", "", "."), give
    // nullopt.
    for (const auto& c : cases) EXPECT_EQ(path_file_name(c.path), c.name) << c.path;
}

TEST(FileNameExtension, FollowsTheLastDotButNotALeadingOne) {
    const struct {
        std::string_view name;
        std::optional<std::string_view> extension;
        std::string_view stem;
    } cases[] = {
        {"a.movala", "movala", "a"},     {".movala", std::nullopt, ".movala"},
        {"a..movala", "movala", "a."},   {"a.movala.", "", "a.movala"},
        {"..", std::nullopt, ".."},      {"a.b.formeld", "formeld", "a.b"},
        {"noext", std::nullopt, "noext"}, {".hidden.movala", "movala", ".hidden"},
    };
    // A leading dot does not start an extension: ".movala" has none, while ".hidden.movala" has
    // "movala" with stem ".hidden". A trailing dot gives an empty extension "", which is not the
    // same as nullopt.
    for (const auto& c : cases) {
        EXPECT_EQ(file_name_extension(c.name), c.extension) << c.name;
        EXPECT_EQ(file_name_stem(c.name), c.stem) << c.name;
    }
}

TEST(Utf8, ValidatesAndReplacesMaximalSubparts) {
    const struct {
        std::string_view bytes;
        bool valid;
        std::string_view lossy;
    } cases[] = {
        {"plain", true, "plain"},
        {"\xC3\xA9", true, "\xC3\xA9"},                          // é
        {"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},          // an emoji
        {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
        {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},         // overlong: two subparts
        {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x98", false, "\xEF\xBF\xBD"},                 // truncated: one subpart
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE2\x82", false, "\xEF\xBF\xBD"},
        {""sv, true, ""sv},
        {"a\0b"sv, true, "a\0b"sv},
    };
    // Lossy output puts one replacement sequence in place of each maximal invalid subpart. A
    // truncated four-byte prefix counts as one subpart, while each byte of an overlong or
    // surrogate form counts as its own. The sv literals keep the embedded NUL, which is valid.
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
        EXPECT_EQ(to_lossy_utf8(c.bytes), c.lossy) << c.bytes;
    }
}

TEST(Utf8, EncodesEveryLength) {
    std::string out;
    // Each code point here encodes to a different length, from one byte up to four.
    for (const char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) append_utf8(out, cp);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace kadrun
