/*
 * Tests the kadrun Result type and its error helpers. parse_digit makes an InvalidData error for a
 * non-digit, sum_of_digits passes it on through KADRUN_TRY_ASSIGN, and all_digits passes it on
 * again into a Result<void> through KADRUN_TRY. Further tests check that move-only values can be
 * taken out, that describe() joins file, offset and message into one line, and that reading
 * value() from an error aborts with a fixed message.
 */
#include "kadrun/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kadrun {
namespace {

Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return make_error(ErrorKind::InvalidData, std::string("not a digit: ") + c);
    return c - '0';
}

Result<int> sum_of_digits(const char* text) {
    int sum = 0;
    for (; *text != 0; ++text) {
        // On the first non-digit this returns the error from sum_of_digits at once. For "1x3" it
        // stops at 'x', and the partial sum of 1 is dropped.
        KADRUN_TRY_ASSIGN(const int digit, parse_digit(*text));
        sum += digit;
    }
    return sum;
}

Result<void> all_digits(const char* text) {
    // Only a failure is passed on here; the computed sum itself is thrown away.
    KADRUN_TRY(sum_of_digits(text));
    return success();
}

TEST(Result, CarriesValueOrError) {
    const auto good = sum_of_digits("123");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(*good, 6);

    const auto bad = sum_of_digits("1x3");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ErrorKind::InvalidData);
    EXPECT_EQ(bad.error().message, "not a digit: x");
}

TEST(Result, TryPropagatesIntoVoidResult) {
    EXPECT_TRUE(all_digits("42").has_value());
    const auto bad = all_digits("4?");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message, "not a digit: ?");
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(7);
    // Calling value() on an rvalue moves the unique_ptr out, so a move-only payload can be taken.
    auto owned = std::move(r).value();
    EXPECT_EQ(*owned, 7);
}

TEST(Error, DescribesFileOffsetAndMessageAsOneLine) {
    EXPECT_EQ(describe(make_error(ErrorKind::Io, "out of disk")), "out of disk");
    EXPECT_EQ(describe(in_file(make_error(ErrorKind::Io, "cannot open: Permission denied"), "a b.movala")),
              "a b.movala: cannot open: Permission denied");
    // With a file and an offset, describe() gives "file: offset N: message", and an offset of 0 is
    // still printed.
    const Error at = make_error_at(ErrorKind::InvalidData, "m.formeld", 27807, "bad index while reading faces");
    EXPECT_EQ(describe(at), "m.formeld: offset 27807: bad index while reading faces");
    EXPECT_EQ(describe(make_error_at(ErrorKind::UnexpectedEof, "w.movala", 0, "x")), "w.movala: offset 0: x");
    // The innermost file stays: a writer's Nexa file is not replaced by the source.
    EXPECT_EQ(in_file(at, "other.formeld").file, "m.formeld");
    EXPECT_EQ(at.kind, ErrorKind::InvalidData);
}

TEST(ResultDeathTest, ReadingTheWrongAlternativeIsAFault) {
    const Result<int> bad = make_error(ErrorKind::Io, "x");
    // The death test matches this text on standard error before the process aborts.
    EXPECT_DEATH((void)bad.value(), "Result holds an error, not a value");
}

}  // namespace
}  // namespace kadrun
