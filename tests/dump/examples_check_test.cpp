// Converts the sample files with the built torvex and checks every output with
// nexa-dump: what the converter writes must pass the independent reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converted_samples.hpp"
#include "child_process.hpp"
#include "temp_folder.hpp"

namespace torvex::dump_tests {
namespace {

using torvex::testing::TempFolder;

TEST(ConvertedExamples, PassTheNexaCheck) {
    const std::string nexa_dump = environment_value("NEXA_DUMP_BINARY");
    ASSERT_FALSE(nexa_dump.empty());
    TempFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const auto samples = convert_samples(TORVEX_EXAMPLES_DIR, scratch.path());
    ASSERT_FALSE(samples.empty());

    std::vector<std::string> outputs;
    for (const auto& sample : samples) {
        // The kind follows the source extension. Anything other than .formeld is a .movala
        // animation.
        const bool is_model = sample.source.extension() == ".formeld";
        outputs.push_back(sample.output.string());

        const auto dump = testing::run_program(nexa_dump, {sample.output.string()});
        ASSERT_EQ(dump.exit_status, 0) << dump.err;
        // 0x584c41464e52444c is the root hash + 1, the first node under the root in both kinds of
        // output.
        const std::string second_line = is_model ? "  modl hash 0x584c41464e52444c" : "  anim hash 0x584c41464e52444c";
        // The leading newline requires the root line to follow an earlier line, the version line.
        EXPECT_NE(dump.out.find("\nroot hash 0x584c41464e52444b size "), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("\n" + second_line + " size "), std::string::npos) << dump.out;
    }

    // All outputs are checked in one run, which must exit 0 and print nothing to stderr.
    std::vector<std::string> args{"--check"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const auto check = testing::run_program(nexa_dump, args);
    EXPECT_EQ(check.exit_status, 0) << check.err;
    EXPECT_EQ(check.err, "");
}

}  // namespace
}  // namespace torvex::dump_tests
