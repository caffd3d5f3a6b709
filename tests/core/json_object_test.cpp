/*
 * Tests the JsonObject builder, which adds key-value pairs in call order and returns the object as
 * one line from finish(), and json_string's escaping of text.
 */
#include "kadrun/json_object.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kadrun {
namespace {

TEST(JsonObject, WritesFieldsInOrderOnOneLine) {
    // With no fields, finish() returns an empty object.
    EXPECT_EQ(JsonObject().finish(), "{}");
    // The largest uint64 value is written in full, nullopt as null, and NaN as the string "nan";
    // raw text goes in without quotes or escaping.
    EXPECT_EQ(JsonObject()
                  .text("type", "file")
                  .number("size", std::numeric_limits<std::uint64_t>::max())
                  .signed_number("material", -1)
                  .optional_number("offset", std::nullopt)
                  .boolean("colours", true)
                  .real("x", 0.1f)
                  .real("nan", std::numeric_limits<float>::quiet_NaN())
                  .raw("inner", "{\"a\": 1}")
                  .finish(),
              "{\"type\": \"file\", \"size\": 18446744073709551615, \"material\": -1, \"offset\": null, "
              "\"colours\": true, \"x\": 0.1, \"nan\": \"nan\", \"inner\": {\"a\": 1}}");
}

TEST(JsonObject, EscapesTextAndKeepsEveryByteOfAPath) {
    EXPECT_EQ(json_string("a\"b\\c\nd\x01\x7f\xc3\xa9"), "\"a\\\"b\\\\c\\nd\\u0001\\u007f\xc3\xa9\"");
    // Valid UTF-8: the text alone is exact.
    EXPECT_EQ(JsonObject().bytes("path", "d/w\xc3\xa9.movala").finish(), "{\"path\": \"d/w\xc3\xa9.movala\"}");
    // Not valid: U+FFFD in the text, and every byte under "_hex".
    EXPECT_EQ(JsonObject().bytes("path", "w\xff.movala").finish(),
              "{\"path\": \"w\xef\xbf\xbd.movala\", \"path_hex\": \"77ff2e6d6f76616c61\"}");
}

}  // namespace
}  // namespace kadrun
