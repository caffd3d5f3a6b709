#pragma once
// The shipped samples converted by the built torvex (TORVEX_BINARY) in a scratch
// folder, for the tests that check real converter output with nexa-dump.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace torvex::dump_tests {

inline std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct ConvertedSample {
    std::filesystem::path source;
    std::filesystem::path output;  // the .nexa file beside the source
};

// Copies every sample of `examples_dir` into `<scratch>/examples` and converts the
// folder with torvex. Records a test failure when the run or an output is missing.
inline std::vector<ConvertedSample> convert_samples(const std::string& examples_dir, const std::string& scratch) {
    namespace fs = std::filesystem;
    const std::string torvex = environment_value("TORVEX_BINARY");
    EXPECT_FALSE(torvex.empty()) << "TORVEX_BINARY is not set";
    if (torvex.empty()) return {};

    const fs::path inputs = fs::path(scratch) / "examples";
    fs::create_directory(inputs);
    std::vector<ConvertedSample> samples;
    for (const auto& entry : fs::directory_iterator(examples_dir)) {
        const auto extension = entry.path().extension();
        if (extension != ".movala" && extension != ".formeld") continue;
        const fs::path copy = inputs / entry.path().filename();
        fs::copy_file(entry.path(), copy);
        samples.push_back({copy, fs::path(copy).replace_extension(".nexa")});
    }
    EXPECT_FALSE(samples.empty()) << "no samples in " << examples_dir;

    const auto run = testing::run_program(torvex, {inputs.string()},
                                          {"HOME=" + scratch, "XDG_CONFIG_HOME=" + scratch + "/config", "NO_COLOR=1"});
    EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
    for (const auto& sample : samples) EXPECT_TRUE(fs::exists(sample.output)) << sample.output << "\n" << run.out;
    return samples;
}

}  // namespace torvex::dump_tests
