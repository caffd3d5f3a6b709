// Converts the sample files with the built torvex and checks every output with
// nexa-dump: what the converter writes must pass the independent reader.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_process.hpp"

namespace torvex::dump_tests {
namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

TEST(ConvertedExamples, PassTheNexaCheck) {
    const std::string torvex = env("TORVEX_BINARY");
    const std::string nexa_dump = env("NEXA_DUMP_BINARY");
    ASSERT_FALSE(torvex.empty());
    ASSERT_FALSE(nexa_dump.empty());
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path().empty());

    const fs::path inputs = fs::path(scratch.path()) / "examples";
    fs::create_directory(inputs);
    std::vector<fs::path> sources;
    for (const auto& entry : fs::directory_iterator(TORVEX_EXAMPLES_DIR)) {
        const auto extension = entry.path().extension();
        if (extension != ".movala" && extension != ".formeld") continue;
        fs::copy_file(entry.path(), inputs / entry.path().filename());
        sources.push_back(inputs / entry.path().filename());
    }
    ASSERT_FALSE(sources.empty()) << "no samples in " << TORVEX_EXAMPLES_DIR;

    const auto run = run_process(torvex, {inputs.string()}, scratch.path(),
                                 {{"HOME", scratch.path()}, {"XDG_CONFIG_HOME", scratch.path() + "/config"},
                                  {"NO_COLOR", "1"}});
    ASSERT_EQ(run.exit_status, 0) << run.out << run.err;

    std::vector<std::string> outputs;
    for (auto source : sources) {
        const bool is_model = source.extension() == ".formeld";
        source.replace_extension(".nexa");
        ASSERT_TRUE(fs::exists(source)) << source << " was not written\n" << run.out;
        outputs.push_back(source.string());

        const auto dump = run_process(nexa_dump, {source.string()}, scratch.path());
        ASSERT_EQ(dump.exit_status, 0) << dump.err;
        const std::string second_line = is_model ? "  modl hash 0x584c41464e52444c" : "  anim hash 0x584c41464e52444c";
        EXPECT_NE(dump.out.find("\nroot hash 0x584c41464e52444b size "), std::string::npos) << dump.out;
        EXPECT_NE(dump.out.find("\n" + second_line + " size "), std::string::npos) << dump.out;
    }

    std::vector<std::string> args{"--check"};
    args.insert(args.end(), outputs.begin(), outputs.end());
    const auto check = run_process(nexa_dump, args, scratch.path());
    EXPECT_EQ(check.exit_status, 0) << check.err;
    EXPECT_EQ(check.err, "");
}

}  // namespace
}  // namespace torvex::dump_tests
