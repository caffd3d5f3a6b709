#include <gtest/gtest.h>

#include <string>

#include "quoted_path.hpp"

namespace {

TEST(QuotePath, EscapesQuotesControlsInvisiblesAndBadBytes) {
    struct Case {
        std::string path;
        std::string quoted;
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"assets/anim", R"("assets/anim")"},
        {"", R"("")"},
        {"a\"b", R"("a\"b")"},
        {"it's", R"("it\'s")"},
        {"back\\slash", R"("back\\slash")"},
        {"\t\r\n", R"("\t\r\n")"},
        {"a\0b"s, R"("a\0b")"},
        {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
        {"a b", R"("a b")"},
        {"\xff", R"("\xFF")"},
        {"a\xff" "b", R"("a\xFFb")"},
        {"\xe2\x82", R"("\xE2\x82")"},
        {"\xed\xa0\x80", R"("\xED\xA0\x80")"},  // an encoded surrogate is not UTF-8
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},          // U+1F600, a symbol
        {"\xf0\x9f\xab\xa8", "\"\xf0\x9f\xab\xa8\""},          // U+1FAE8, new in Unicode 15.0
        {"e\xcc\x81", R"("e\u{301}")"},                         // combining acute accent
        {"\xe2\x83\x9d", R"("\u{20dd}")"},                      // enclosing mark (Me)
        {"\xc2\xa0", R"("\u{a0}")"},                            // no-break space (Zs)
        {"\xe2\x80\x8b", R"("\u{200b}")"},                      // zero width space (Cf)
        {"\xe2\x80\xa8", R"("\u{2028}")"},                      // line separator (Zl)
        {"\xe2\x80\xa9", R"("\u{2029}")"},                      // paragraph separator (Zp)
        {"\xee\x80\x80", R"("\u{e000}")"},                      // private use (Co)
        {"\xcd\xb8", R"("\u{378}")"},                           // unassigned
        {"\xf4\x8f\xbf\xbf", R"("\u{10ffff}")"},                // noncharacter, unassigned
    };
    for (const Case& c : cases) EXPECT_EQ(torvex::quote_path(c.path), c.quoted) << c.quoted;
}

TEST(QuotePath, PrintableAsciiIsCopiedAndOtherAsciiEscaped) {
    for (char32_t c = 0; c < 0x80; ++c) {
        const bool printable = c >= 0x20 && c < 0x7f;
        EXPECT_EQ(torvex::is_printable(c), printable) << static_cast<unsigned>(c);
        EXPECT_FALSE(torvex::is_combining_mark(c));
    }
}

TEST(QuotePath, TablesAreUnicode15) {
    EXPECT_EQ(torvex::unicode_table_version_text(), "15.0.0");
    EXPECT_TRUE(torvex::is_printable(U'\u4e00'));      // CJK block, given as a range
    EXPECT_TRUE(torvex::is_printable(U'\U0002b739'));  // last of CJK extension C, a range end
    EXPECT_TRUE(torvex::is_printable(U'\U00031350'));  // CJK extension H, new in 15.0
    EXPECT_FALSE(torvex::is_printable(U'\U000323b0')); // just past extension H
    EXPECT_TRUE(torvex::is_combining_mark(U'\u0903')); // spacing mark (Mc)
    EXPECT_FALSE(torvex::is_combining_mark(U'a'));
    EXPECT_FALSE(torvex::is_printable(0xd800));
    EXPECT_FALSE(torvex::is_printable(0x10ffff));
}

}  // namespace
