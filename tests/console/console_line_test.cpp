/*
 * Tests kadrun's console line formatting and its colour decision. build_console_line writes the
 * label in brackets, padded to twenty characters, then ": ", each segment's text and a line feed.
 * With colour on, every part starts from an ANSI reset followed by its own 24-bit foreground and,
 * when it has one, background colour. console_rgb supplies the palette that those codes carry.
 * console_colour_enabled decides colour from TERM and NO_COLOR, which the ConsoleEnvironment
 * fixture saves in SetUp and puts back in TearDown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "kadrun/console.hpp"

namespace {

using kadrun::ConsoleColor;
using kadrun::ConsoleSegment;

// The ANSI code that clears all styles; every coloured part is expected to begin with it.
const std::string reset = "\x1b[0m";
// White foreground as a 24-bit colour code; the separator, plain segments and the line end all use
// it.
const std::string white = "\x1b[38;2;255;255;255m";

TEST(ConsoleLine, PlainLineIsLabelFieldSeparatorTextAndLineFeed) {
    const std::vector<ConsoleSegment> segments{{"abc", ConsoleColor::White}};
    // The last argument false turns colour off, so only the text and the padding remain.
    const std::string line = kadrun::build_console_line("Info", segments, false);
    EXPECT_EQ(line, "[Info]" + std::string(14, ' ') + ": abc\n");
    // 26 is the 20-character field, the 2-character separator, 3 characters of text and the line
    // feed.
    EXPECT_EQ(line.size(), 26u);
}

TEST(ConsoleLine, ColouredLineSetsEveryStyleFromAReset) {
    const std::vector<ConsoleSegment> segments{{"abc", ConsoleColor::White}};
    // The label uses the Blue foreground on a Gray background from the palette table; every later
    // part again starts from a reset, so no earlier style carries over.
    const std::string expected = reset + "\x1b[38;2;39;155;212m" + "\x1b[48;2;35;35;35m" + "[Info]" +
                                 std::string(14, ' ') + reset + white + ": " + reset + white + "abc" +
                                 reset + white + "\n";
    EXPECT_EQ(kadrun::build_console_line("Info", segments, true), expected);
}

TEST(ConsoleLine, EachSegmentGetsItsOwnColours) {
    const std::vector<ConsoleSegment> segments{
        {"Author: ", ConsoleColor::White},
        {"Quenmar", ConsoleColor::Pink},
        {"x", ConsoleColor::Red, ConsoleColor::Yellow},
    };
    const std::string line = kadrun::build_console_line("Info", segments, true);
    // Only the segment given a second colour gets a background code; the others get a foreground
    // code alone.
    const std::string tail = reset + white + "Author: " + reset + "\x1b[38;2;255;0;208m" + "Quenmar" +
                             reset + "\x1b[38;2;243;68;54m" + "\x1b[48;2;244;246;0m" + "x" + reset +
                             white + "\n";
    ASSERT_GE(line.size(), tail.size());
    // Only the tail is compared, because the label part is the same as in the tests above.
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST(ConsoleLine, PaletteMatchesItsTable) {
    struct Case {
        ConsoleColor color;
        int r, g, b;
    };
    const Case cases[] = {
        {ConsoleColor::Red, 243, 68, 54},    {ConsoleColor::Blue, 39, 155, 212},
        {ConsoleColor::Green, 0, 213, 133},  {ConsoleColor::Orange, 255, 152, 0},
        {ConsoleColor::Yellow, 244, 246, 0}, {ConsoleColor::Pink, 255, 0, 208},
        {ConsoleColor::Gray, 35, 35, 35},    {ConsoleColor::White, 255, 255, 255},
    };
    for (const Case& c : cases) {
        const kadrun::ConsoleRgb rgb = kadrun::console_rgb(c.color);
        EXPECT_EQ(rgb.r, c.r);
        EXPECT_EQ(rgb.g, c.g);
        EXPECT_EQ(rgb.b, c.b);
    }
}

TEST(ConsoleLine, LabelFieldIsFilledToTwentyCharactersButNeverCut) {
    struct Case {
        std::string label;
        std::string field;
    };
    // Eighteen characters plus two brackets fill the field exactly; nineteen or thirty make it
    // longer than twenty and are kept whole rather than cut.
    const Case cases[] = {
        {"", "[]" + std::string(18, ' ')},
        {"Converter", "[Converter]" + std::string(9, ' ')},
        {std::string(18, 'x'), "[" + std::string(18, 'x') + "]"},
        {std::string(19, 'y'), "[" + std::string(19, 'y') + "]"},
        {std::string(30, 'z'), "[" + std::string(30, 'z') + "]"},
        // The field counts characters, not bytes.
        {"\xc3\xa9t\xc3\xa9", "[\xc3\xa9t\xc3\xa9]" + std::string(15, ' ')},
    };
    for (const Case& c : cases) {
        // With no segments, the line is just the field, the separator and the line feed.
        EXPECT_EQ(kadrun::build_console_line(c.label, {}, false), c.field + ": \n") << c.label;
    }
}

TEST(ConsoleLine, NoSegmentsWithColourStillEndsInWhite) {
    const std::string expected = reset + "\x1b[38;2;39;155;212m" + "\x1b[48;2;35;35;35m" + "[Error]" +
                                 std::string(13, ' ') + reset + white + ": " + reset + white + "\n";
    EXPECT_EQ(kadrun::build_console_line("Error", {}, true), expected);
}

TEST(ConsoleLine, ALastLineResetsTheStyleBeforeItsLineFeedWithColourOnly) {
    const std::vector<ConsoleSegment> segments{{"abc", ConsoleColor::White}};
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "colour" : "no colour");
        const std::string kept = kadrun::build_console_line("Info", segments, colour);
        std::string last = kept;
        // Without colour there is no style to reset, so both endings give the same line; the
        // default ending matches KeepStyle.
        if (colour) last.insert(last.size() - 1, reset);
        EXPECT_EQ(kadrun::build_console_line("Info", segments, colour, kadrun::ConsoleLineEnd::ResetStyle), last);
        EXPECT_EQ(kadrun::build_console_line("Info", segments, colour, kadrun::ConsoleLineEnd::KeepStyle), kept);
    }
}

// Sets or clears TERM and NO_COLOR for one test and puts the old values back.
class ConsoleEnvironment : public ::testing::Test {
protected:
    // TERM is saved first and NO_COLOR second, which is the order TearDown reads them back from
    // saved_.
    void SetUp() override {
        for (const char* name : {"TERM", "NO_COLOR"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        set("TERM", saved_[0]);
        set("NO_COLOR", saved_[1]);
    }
    // nullopt unsets the variable; any string, even an empty one, sets it and overwrites what was
    // there.
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(ConsoleEnvironment, ColourDecisionFollowsTermAndNoColor) {
    struct Case {
        std::optional<std::string> term;
        std::optional<std::string> no_color;
        bool colour;
    };
    // Colour is off when TERM is unset or exactly "dumb", and the match is case-sensitive, since
    // "DUMB" still gives colour. An empty TERM counts as set. A NO_COLOR that is present, even if
    // empty, turns colour off.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false},
        {"dumb", std::nullopt, false},
        {"xterm", std::nullopt, true},
        {"", std::nullopt, true},
        {"xterm-256color", std::nullopt, true},
        {"DUMB", std::nullopt, true},
        {"xterm", "", false},
        {"xterm", "1", false},
        {std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        set("TERM", c.term);
        set("NO_COLOR", c.no_color);
        EXPECT_EQ(kadrun::console_colour_enabled(), c.colour)
            << "TERM=" << c.term.value_or("(unset)") << " NO_COLOR=" << c.no_color.value_or("(unset)");
    }
}

}  // namespace
