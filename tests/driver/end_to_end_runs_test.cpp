// Whole runs of the built program: colour chosen from TERM and NO_COLOR, a folder that
// cannot be listed, files that fail among files that convert, and an output that cannot
// be written. Standard output is compared byte for byte up to the elapsed time, whose
// form alone is checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "elapsed_form.hpp"
#include "expected_lines.hpp"
#include "nexa_file_check.hpp"
#include "routes.hpp"
#include "child_process.hpp"
#include "temp_folder.hpp"
#include "walk_example.hpp"

namespace {

using torvex::testing::ChildRun;
using torvex::testing::ChildSetup;
using torvex::testing::run_child;
using torvex::testing::StandardInput;
using torvex::testing::TempFolder;

using expected::converter;
using expected::converting;
using expected::failed;

std::string banner(bool colour) { return expected::banner(TORVEX_VERSION, TORVEX_AUTHOR_URL, colour); }

std::string file_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> sorted_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string walk_movala_bytes() {
    const auto bytes = torvex::examples::walk_movala().build();
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](std::byte b) { return static_cast<char>(b); });
    return text;
}

// What the animation route writes for the walk sample at scale 1: the bytes every
// successful run below must leave in its output.
std::string walk_nexa_bytes() {
    const TempFolder folder;
    const std::string source = folder.write_text("walk.movala", walk_movala_bytes());
    const auto converted = torvex::convert_animation(source, 1.0f);
    EXPECT_TRUE(converted) << converted.error().message;
    return file_content(folder / "walk.nexa");
}

// A converted output: valid for the Nexa reader and the same bytes as the route writes.
void expect_walk_output(const std::string& path) {
    EXPECT_TRUE(torvex::testing::passes_nexa_check(path));
    EXPECT_EQ(file_content(path), walk_nexa_bytes()) << path;
}

class EndToEndRuns : public ::testing::Test {
protected:
    // The program run in the work folder with HOME and XDG_CONFIG_HOME in the scratch
    // folder, plus `environment`.
    ChildSetup setup(std::vector<std::string> arguments, std::vector<std::string> environment = {}) const {
        ChildSetup result;
        result.program = torvex::testing::torvex_binary();
        result.arguments = std::move(arguments);
        // Standard input stays open and empty: a program that read it would wait until
        // the time limit.
        result.input = StandardInput::EmptyPipe;
        result.environment = std::move(environment);
        result.environment.push_back("HOME=" + home_);
        result.environment.push_back("XDG_CONFIG_HOME=" + config_);
        result.working_folder = work_;
        return result;
    }
    ChildRun run(std::vector<std::string> arguments, std::vector<std::string> environment = {}) const {
        return run_child(setup(std::move(arguments), std::move(environment)));
    }

    static void expect_whole_output(const ChildRun& result, const std::string& expected) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, expected);
    }

    // The output is `head`, an elapsed time such as 12.3456ms, then the end of the
    // summary line (with colour, the white style comes before the line feed).
    static void expect_output_up_to_elapsed(const ChildRun& result, const std::string& head, bool colour) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        const std::string& out = result.out;
        const std::string tail = colour ? expected::foreground(expected::white) + "\n" : "\n";
        ASSERT_GE(out.size(), head.size() + tail.size()) << out;
        EXPECT_EQ(out.substr(0, head.size()), head);
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        const std::string elapsed = out.substr(head.size(), out.size() - head.size() - tail.size());
        EXPECT_TRUE(is_elapsed_form(elapsed)) << "elapsed: " << elapsed;
    }

    // The start of the summary line, up to the elapsed time.
    static std::string summary_start(int converted, int total, bool colour = false) {
        const std::string whole = converter(
            "Finished with " + std::to_string(converted) + " of " + std::to_string(total) + " assets converted in ",
            colour);
        const std::string tail = colour ? expected::foreground(expected::white) + "\n" : "\n";
        return whole.substr(0, whole.size() - tail.size());
    }

    TempFolder temp_;
    std::string work_ = temp_.folder("work");
    std::string home_ = temp_.folder("home");
    std::string config_ = temp_.folder("config");
};

TEST_F(EndToEndRuns, ColourFollowsTermAndNoColorEvenIntoAPipe) {
    struct Case {
        std::vector<std::string> environment;
        bool colour;
    };
    const Case cases[] = {
        {{"TERM=xterm"}, true},
        {{"TERM=xterm-256color"}, true},
        {{"TERM=dumb"}, false},
        {{"TERM=xterm", "NO_COLOR="}, false},
        {{"NO_COLOR=1"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.environment));
        expect_whole_output(run({}, c.environment),
                            banner(c.colour) + expected::scale_line("1.00", c.colour) +
                                expected::no_path_warning(c.colour));
    }
}

TEST_F(EndToEndRuns, ColouredFailureLinesAndSummary) {
    const bool colour = true;
    expect_output_up_to_elapsed(
        run({"--scale=\"0.25\"", "missing.movala"}, {"TERM=xterm"}),
        banner(colour) + expected::scale_line("0.25", colour) +
            converter("Received 1 files/folders to convert", colour) +
            converter("Found 1 Movala and Formeld files", colour) + converting("missing.movala", colour) +
            failed("missing.movala", colour) + summary_start(0, 1, colour),
        colour);
}

TEST_F(EndToEndRuns, UnlistableFolderIsReportedQuotedAndTheRunGoesOn) {
    // The folder's name holds a double quote and a byte that is not UTF-8.
    const std::string locked_name = "lo\"ck\xff";
    const std::string locked = temp_.folder("work/" + locked_name);
    temp_.write_text("work/" + locked_name + "/hidden.movala", "x");
    temp_.write_text("work/open/bad.formeld", "not a model");
    // The program may run as nobody: it must reach the work folder, and the crash
    // folder may be made under the config folder.
    for (const std::string& folder : {temp_.path().string(), work_, temp_.file("work/open")})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    for (const std::string& folder : {home_, config_}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    ChildSetup without_root = setup({locked_name, "open/"});
    without_root.without_root = true;
    const ChildRun result = run_child(without_root);
    if (result.exit_status == torvex::testing::exit_status_cannot_drop_root || result.exit_status == torvex::testing::exit_status_cannot_start)
        GTEST_SKIP() << "cannot run the program without root here";
    expect_output_up_to_elapsed(
        result,
        banner(false) + expected::scale_line("1.00", false) + converter("Received 2 files/folders to convert") +
            expected::scan_failed("\"lo\\\"ck\\xFF\"") + converter("Found 1 Movala and Formeld files") +
            converting("bad.formeld") + failed("bad.formeld") + summary_start(0, 1),
        false);
}

TEST_F(EndToEndRuns, OneTruncatedFileAmongTwoFailsAlone) {
    const std::string walk = walk_movala_bytes();
    temp_.write_text("work/good.movala", walk);
    temp_.write_text("work/cut.movala", walk.substr(0, walk.size() / 2));
    // An output of an earlier run beside the truncated file stays as it was.
    temp_.write_text("work/cut.nexa", "earlier output");

    expect_output_up_to_elapsed(
        run({"good.movala", "cut.movala"}),
        banner(false) + expected::scale_line("1.00", false) + converter("Received 2 files/folders to convert") +
            converter("Found 2 Movala and Formeld files") + converting("good.movala") + converting("cut.movala") +
            failed("cut.movala") + summary_start(1, 2),
        false);
    EXPECT_EQ(sorted_entries(work_),
              (std::vector<std::string>{"cut.movala", "cut.nexa", "good.movala", "good.nexa"}));
    expect_walk_output(work_ + "/good.nexa");
    EXPECT_EQ(file_content(work_ + "/cut.nexa"), "earlier output");
}

TEST_F(EndToEndRuns, TheSameFileTwiceIsConvertedTwice) {
    temp_.write_text("work/walk.movala", walk_movala_bytes());
    expect_output_up_to_elapsed(
        run({"walk.movala", "--skip-pause", "walk.movala"}),
        banner(false) + expected::scale_line("1.00", false) + converter("Received 2 files/folders to convert") +
            converter("Found 2 Movala and Formeld files") + converting("walk.movala") + converting("walk.movala") +
            summary_start(2, 2),
        false);
    EXPECT_EQ(sorted_entries(work_), (std::vector<std::string>{"walk.movala", "walk.nexa"}));
    expect_walk_output(work_ + "/walk.nexa");
}

TEST_F(EndToEndRuns, AnOutputThatCannotBeWrittenKeepsTheEarlierOneAndLeavesNoTemporaryFile) {
    temp_.write_text("work/walk.movala", walk_movala_bytes());
    temp_.write_text("work/walk.nexa", "earlier output");

    // Files may not grow past 100 bytes: writing the new output fails part way.
    ChildSetup limited = setup({"walk.movala"});
    limited.file_size_bytes = 100;
    expect_output_up_to_elapsed(
        run_child(limited),
        banner(false) + expected::scale_line("1.00", false) + converter("Received 1 files/folders to convert") +
            converter("Found 1 Movala and Formeld files") + converting("walk.movala") + failed("walk.movala") +
            summary_start(0, 1),
        false);
    EXPECT_EQ(sorted_entries(work_), (std::vector<std::string>{"walk.movala", "walk.nexa"}));
    EXPECT_EQ(file_content(work_ + "/walk.nexa"), "earlier output");

    // Without the limit the same run replaces it.
    const ChildRun again = run({"walk.movala"});
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_NE(again.out.find(summary_start(1, 1)), std::string::npos) << again.out;
    expect_walk_output(work_ + "/walk.nexa");
    EXPECT_EQ(sorted_entries(work_), (std::vector<std::string>{"walk.movala", "walk.nexa"}));
}

}  // namespace
