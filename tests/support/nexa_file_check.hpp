#pragma once
// Checks a Nexa file that a test made Torvex write with the independent reader
// (kadrun::nexa_check), besides whatever byte-for-byte comparison the test does: a
// wrong expected file in a test cannot then hide a file that no importer could read.
// Link the test with kadrun::nexa_check.
//
//     EXPECT_TRUE(torvex::testing::passes_nexa_check(folder.file("walk.nexa")));

#include <gtest/gtest.h>

#include <string>

#include "kadrun/nexa_check.hpp"

namespace torvex::testing {

// Success when the file can be read and the reader finds no problem in it; otherwise a
// failure that lists every problem as nexa-dump --check would print it.
inline ::testing::AssertionResult passes_nexa_check(const std::string& path) {
    const auto bytes = kadrun::nexa_check::read_file_bytes(path);
    if (!bytes) return ::testing::AssertionFailure() << bytes.error().message;
    const auto problems = kadrun::nexa_check::check_nexa(*bytes);
    if (problems.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << problems.size() << " problem(s) in a written Nexa file:";
    for (const auto& problem : problems) failure << "\n  " << kadrun::nexa_check::format_nexa_problem(path, problem);
    return failure;
}

}  // namespace torvex::testing
