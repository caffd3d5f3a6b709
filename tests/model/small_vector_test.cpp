#include "kadrun/small_vector.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Small = kadrun::SmallVector<std::int64_t, 2>;

// The values 10, 11, ... pushed one by one.
Small counted(std::size_t count) {
    Small values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::int64_t>(10 + i));
    return values;
}

std::vector<std::int64_t> expected(std::size_t count) {
    std::vector<std::int64_t> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(static_cast<std::int64_t>(10 + i));
    return values;
}

std::vector<std::int64_t> contents(const Small& values) { return {values.begin(), values.end()}; }

// Every size on either side of the inline capacity, through every way of making and
// handing on a vector: the values stay, and the source of a move is left empty.
TEST(SmallVectorTest, ValuesSurviveCopiesAndMovesInlineAndOnTheHeap) {
    for (std::size_t count = 0; count <= 5; ++count) {
        SCOPED_TRACE(count);
        Small values = counted(count);
        EXPECT_EQ(values.size(), count);
        EXPECT_EQ(values.empty(), count == 0);
        EXPECT_GE(values.capacity(), count);
        EXPECT_EQ(contents(values), expected(count));

        const Small copy(values);
        EXPECT_EQ(contents(copy), expected(count));
        EXPECT_EQ(copy, values);

        Small moved(std::move(values));
        EXPECT_EQ(contents(moved), expected(count));
        EXPECT_TRUE(values.empty());
        values.push_back(7);  // the moved-from vector is usable
        EXPECT_EQ(contents(values), std::vector<std::int64_t>{7});

        // Assignments over a vector that holds more, or fewer, values than the source.
        for (const std::size_t before : {std::size_t{1}, std::size_t{4}}) {
            Small target = counted(before);
            target = copy;
            EXPECT_EQ(contents(target), expected(count));
            Small other = counted(before);
            other = std::move(moved);
            EXPECT_EQ(contents(other), expected(count));
            EXPECT_TRUE(moved.empty());
            moved = copy;
        }
    }
}

// Pushing one of its own values at the moment the vector leaves its inline storage (or
// moves to a larger heap block) reads the value before the storage moves.
TEST(SmallVectorTest, PushingItsOwnValueWhileGrowing) {
    for (const std::size_t count : {std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(count);
        Small values = counted(count);
        ASSERT_EQ(values.size(), values.capacity());
        values.push_back(values.front());
        std::vector<std::int64_t> wanted = expected(count);
        wanted.push_back(10);
        EXPECT_EQ(contents(values), wanted);
    }
}

TEST(SmallVectorTest, ReserveAssignAndCompare) {
    Small values{1, 2};
    values.reserve(8);
    EXPECT_GE(values.capacity(), 8u);
    EXPECT_EQ(contents(values), (std::vector<std::int64_t>{1, 2}));

    const std::int64_t more[] = {5, 6, 7};
    values.assign(std::begin(more), std::end(more));
    EXPECT_EQ(values, (Small{5, 6, 7}));
    values = {4};
    EXPECT_EQ(values, Small{4});
    EXPECT_NE(values, (Small{4, 4}));
    EXPECT_NE(values, Small{5});
    values.clear();
    EXPECT_EQ(values, Small{});
}

}  // namespace
