#include <gtest/gtest.h>

#include <string>

#include "unicode_lowercase.hpp"

namespace {

using kadrun::nexa_detail::unicode_lowercase;

struct LowercaseCase {
    const char* input;
    const char* expected;
};

class UnicodeLowercase : public testing::TestWithParam<LowercaseCase> {};

TEST_P(UnicodeLowercase, MapsByTheFullMapping) {
    EXPECT_EQ(unicode_lowercase(GetParam().input), GetParam().expected) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeLowercase,
    testing::Values(
        // ASCII: letters change, everything else stays.
        LowercaseCase{"", ""}, LowercaseCase{"LP", "lp"}, LowercaseCase{"kv", "kv"},
        LowercaseCase{"A-Z_09@[`{", "a-z_09@[`{"},
        // Other scripts, one-to-one.
        LowercaseCase{"\u00C0\u00DE", "\u00E0\u00FE"},        // À Þ
        LowercaseCase{"\u0178", "\u00FF"},                    // Ÿ -> ÿ (offset outside Latin-1)
        LowercaseCase{"\u0100\u0101\u0102", "\u0101\u0101\u0103"},  // alternating capital/small
        LowercaseCase{"\u0416\u0401", "\u0436\u0451"},        // Cyrillic Ж Ё
        LowercaseCase{"\u0531", "\u0561"},                    // Armenian Ա
        LowercaseCase{"\u2C00", "\u2C30"},                    // Glagolitic
        LowercaseCase{"\U00010400", "\U00010428"},            // Deseret, beyond the BMP
        LowercaseCase{"\u212A", "k"},                         // Kelvin sign
        LowercaseCase{"\u00DF", "\u00DF"},                    // ß has no lower-case change
        LowercaseCase{"\u01C5", "\u01C6"},                    // title-case Dž
        // One-to-many: İ becomes i with a combining dot above.
        LowercaseCase{"\u0130", "i\u0307"},
        // Capital sigma: final after a cased letter at the end of a word, otherwise medial.
        LowercaseCase{"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},   // ΟΔΟΣ -> οδος
        LowercaseCase{"\u03A3", "\u03C3"},                                    // alone
        LowercaseCase{"\u03A3\u0391", "\u03C3\u03B1"},                        // word start
        LowercaseCase{"\u0391\u03A3\u0391", "\u03B1\u03C3\u03B1"},            // inside a word
        LowercaseCase{"\u0391\u03A3 \u0391", "\u03B1\u03C2 \u03B1"},          // before a space
        LowercaseCase{"\u0391\u03A3'", "\u03B1\u03C2'"},                      // case-ignorable after
        LowercaseCase{"\u0391'\u03A3", "\u03B1'\u03C2"},                      // case-ignorable before
        LowercaseCase{"\u0391\u03A3'\u0391", "\u03B1\u03C3'\u03B1"},          // ignorable, then cased
        LowercaseCase{"1\u03A3", "1\u03C3"},                                  // a digit is not cased
        LowercaseCase{"\u03A3\u03A3", "\u03C3\u03C2"},
        // Bytes that are not UTF-8 pass through untouched.
        LowercaseCase{"A\xFF" "B", "a\xFF" "b"}, LowercaseCase{"\u00C0\xC3", "\u00E0\xC3"}));

TEST(UnicodeLowercaseLength, AsciiNamesKeepTheirLength) {
    const std::string name(70000, 'Q');
    EXPECT_EQ(unicode_lowercase(name), std::string(70000, 'q'));
}

}  // namespace
