// The record of a run's outputs: which source may write an output that the run has
// already written, and the error of one that may not.

#include <gtest/gtest.h>

#include <string>

#include "run_outputs.hpp"
#include "temp_folder.hpp"

namespace {

using torvex::testing::TempFolder;

TEST(RunOutputs, AnotherSourceOfAWrittenOutputGetsAConflictNamingTheEarlierSource) {
    const TempFolder folder;
    const std::string dir = folder.folder("dir");
    for (const char* name : {"dir/a.movala", "dir/a.formeld", "dir/b.movala"}) folder.write_text(name, "x");
    folder.symlink("a.movala", "dir/same.movala");
    folder.symlink("dir", "link");

    torvex::RunOutputs outputs;
    const auto first = outputs.claim(dir + "/a.movala", dir + "/a.nexa");
    ASSERT_TRUE(first);
    outputs.record(*first);

    struct Case {
        std::string source;
        std::string output;
        bool conflict;
    };
    const Case cases[] = {
        {dir + "/a.formeld", dir + "/a.nexa", true},
        {folder.file("link/a.formeld"), folder.file("link/a.nexa"), true},
        {dir + "/a.movala", dir + "/a.nexa", false},
        {dir + "/same.movala", dir + "/a.nexa", false},
        {dir + "/b.movala", dir + "/b.nexa", false},
        // What cannot be examined is left to the conversion to report.
        {dir + "/missing.formeld", dir + "/a.nexa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const auto claim = outputs.claim(c.source, c.output);
        EXPECT_EQ(!claim, c.conflict);
        if (!claim) {
            EXPECT_EQ(claim.error().kind, kadrun::ErrorKind::OutputConflict);
            EXPECT_EQ(claim.error().file, c.source);
            EXPECT_EQ(claim.error().message, "not converted: its output \"" + c.output + "\" was written from \"" +
                                                 dir + "/a.movala\" earlier in this run and would be replaced");
        }
    }
}

}  // namespace
