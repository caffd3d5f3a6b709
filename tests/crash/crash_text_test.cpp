// The crash text's exact framing and the scrambling of the log.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "crash_test_support.hpp"
#include "crash_text.hpp"
#include "torvex/crash_scramble.hpp"

namespace torvex {
namespace {

// Each call gets fresh storage of `capacity` chars, lets compose_crash_text fill the CrashText and
// copies its view out; the default of 4096 is what the framing cases rely on to get their text
// whole.
std::string compose(const kadrun::SourceLocation& where, std::string_view message,
                    std::vector<CrashFrame> frames, std::size_t capacity = 4096) {
    std::vector<char> storage(capacity);
    CrashText text(storage);
    compose_crash_text(text, where, message, frames);
    return std::string(text.view());
}

// The expected text is the lead-in, then "file:line:column:" and a line feed, then the message and
// a space, then the backtrace, then the version suffix; the cases show how each frame prints its
// name (quoted, or <unknown>) and its file and line.
TEST(CrashText, HasTheFixedFraming) {
    const kadrun::SourceLocation where{"src/a.cpp", 12, 7};
    const std::string head = std::string(crash_lead_in) + "src/a.cpp:12:7:\nindex out of range ";
    const struct {
        std::string name;
        std::vector<CrashFrame> frames;
        std::string backtrace;
    } cases[] = {
        {"no frame captured", {}, "Backtrace <unsupported>"},
        {"one unnamed frame", {CrashFrame{}}, "Backtrace [{ fn: <unknown> }]"},
        {"named frame without source", {CrashFrame{"main", {}, 0}}, "Backtrace [{ fn: \"main\" }]"},
        {"named frame with source", {CrashFrame{"f()", "b.cpp", 40}},
         "Backtrace [{ fn: \"f()\", file: \"b.cpp\", line: 40 }]"},
        {"unnamed frame with source", {CrashFrame{{}, "b.cpp", 3}},
         "Backtrace [{ fn: <unknown>, file: \"b.cpp\", line: 3 }]"},
        {"several frames", {CrashFrame{"f()", {}, 0}, CrashFrame{}, CrashFrame{"main", {}, 0}},
         "Backtrace [{ fn: \"f()\" }, { fn: <unknown> }, { fn: \"main\" }]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty frame list prints "Backtrace <unsupported>" rather than an empty bracket list.
        EXPECT_EQ(compose(where, "index out of range", c.frames), head + c.backtrace + " (0.1.0)");
    }
}

// A 500-byte message overflows the smaller capacities, so the text keeps its first bytes and still
// closes with the version suffix.
TEST(CrashText, ACutTextKeepsItsStartAndStillEndsWithTheVersion) {
    const std::string message(500, 'm');
    const std::string whole = compose({"a.cpp", 1, 1}, message, {CrashFrame{}});
    // With capacity equal to crash_text_end.size() no room is left before the end, so the kept
    // prefix is empty and the result is the suffix alone.
    for (const std::size_t capacity : {std::size_t{64}, crash_text_end.size()}) {
        SCOPED_TRACE(capacity);
        const std::string text = compose({"a.cpp", 1, 1}, message, {CrashFrame{}}, capacity);
        EXPECT_EQ(text, whole.substr(0, capacity - crash_text_end.size()) + " (0.1.0)");
    }
}

// Hex numbers get a 0x prefix and no padding, so zero prints as "0x0"; the decimal value is the
// largest 64-bit unsigned number, all 20 digits.
TEST(CrashText, HexAndDecimalNumbers) {
    std::array<char, 64> storage{};
    CrashText text(storage);
    text.append_hex(0xdeadbeef);
    text.append(" ");
    text.append_decimal(18446744073709551615u);
    text.append(" ");
    text.append_hex(0);
    EXPECT_EQ(text.view(), "0xdeadbeef 18446744073709551615 0x0");
}

TEST(CrashScramble, UsesTheBuildKeyCyclingFromItsFirstByte) {
    EXPECT_EQ(crash_log_key(), crash_tests::build_crash_log_key);
    const std::string plain = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string bytes = plain;
    scramble_crash_log(bytes);
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(bytes[i], static_cast<char>(plain[i] ^ crash_tests::build_crash_log_key[i % 9])) << i;
    // Byte 9 is where the key wraps around to its byte 0.
    EXPECT_EQ(bytes[9], static_cast<char>(plain[9] ^ crash_tests::build_crash_log_key[0]));
    // XOR is its own inverse, so a second pass gives back the plain bytes.
    scramble_crash_log(bytes);
    EXPECT_EQ(bytes, plain) << "unscrambling is the same operation";
}

}  // namespace
}  // namespace torvex
