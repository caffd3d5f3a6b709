#include <gtest/gtest.h>

#include <string>

#include "torvex/clean_name.hpp"

namespace {

using torvex::formeld::clean_name;

struct NameCase {
    std::string input;
    std::string expected;
};

TEST(CleanNameTest, AppliesTheNameRules) {
    const NameCase cases[] = {
        {"my bone", "my_bone"},
        {"arm:L", "arm_L"},
        {"default", "_default"},
        {"", "_default"},
        {"Default", "Default"},
        {"1st", "_1st"},
        {"...", "_"},
        {"con.txt", "_"},
        {"COM7", "_"},
        {"com10", "com10"},
        {"bone.", "bone_"},
        {"a.b", "a.b"},
        // The nine reserved characters, each replaced on its own.
        {"a/b?c<d>e\\f:g*h|i\"j", "a_b_c_d_e_f_g_h_i_j"},
        // Control characters are code points: U+0085 is the two bytes C2 85, and the
        // byte 0x85 inside another character (U+0145, C5 85) is not touched.
        {"a\xC2\x85" "b", "a_b"},
        {"\xC5\x85", "\xC5\x85"},
        {"tab\there\x1Fx\x7F", "tab_here_x\x7F"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"\xC2\x9F\xC2\xA0", "_\xC2\xA0"},
        // A trailing run of dots and spaces becomes one underscore; spaces are already
        // underscores by then, so only the dots after the last one go.
        {"a. .", "a.__"},
        {"a..", "a_"},
        {"bone. ", "bone._"},
        {". .", ".__"},
        // Device names in any letter case, alone or before a dot.
        {"CON", "_"},
        {"cOn", "_"},
        {"lpt1.x.y", "_"},
        {"Aux.", "_"},
        {"nul.tar.gz", "_"},
        {"com0", "_"},
        {"console", "console"},
        {"lpt", "lpt"},
        {"xcon", "xcon"},
        {"con_", "con_"},
        {"com\xEF\xBC\x91", "com\xEF\xBC\x91"},  // a full-width digit is not 0-9
        // Dot-only names, and digits only at the start.
        {".", "_"},
        {".hidden", ".hidden"},
        {"9", "_9"},
        {"a1", "a1"},
        {"default.", "default_"},
        {"_default", "_default"},
        {" ", "_"},
        {"\xE2\x82\xAC uro", "\xE2\x82\xAC_uro"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(clean_name(c.input), c.expected) << "input: " << c.input;
}

TEST(CleanNameTest, PassesInvalidBytesThrough) {
    EXPECT_EQ(clean_name("a\x85 b\xFF"), "a\x85_b\xFF");
}

}  // namespace
