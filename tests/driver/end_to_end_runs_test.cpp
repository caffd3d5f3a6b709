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
#include "crate_example.hpp"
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

std::string as_text(const std::vector<std::byte>& bytes) {
    std::string text(bytes.size(), '\0');
    std::transform(bytes.begin(), bytes.end(), text.begin(), [](std::byte b) { return static_cast<char>(b); });
    return text;
}

std::string walk_movala_bytes() { return as_text(torvex::examples::walk_movala().build()); }
std::string crate_formeld_bytes() { return as_text(torvex::examples::crate_formeld().build()); }

// What the animation route writes for the walk sample at scale 1: the bytes every
// successful run below must leave in its output.
std::string walk_nexa_bytes() {
    const TempFolder folder;
    const std::string source = folder.write_text("walk.movala", walk_movala_bytes());
    const auto converted = torvex::convert_animation(source, 1.0f);
    EXPECT_TRUE(converted) << converted.error().message;
    return file_content(folder / "walk.nexa");
}

// Likewise for the crate sample and the model route.
std::string crate_nexa_bytes() {
    const TempFolder folder;
    const std::string source = folder.write_text("crate.formeld", crate_formeld_bytes());
    const auto converted = torvex::convert_model(source, 1.0f);
    EXPECT_TRUE(converted) << converted.error().message;
    return file_content(folder / "crate.nexa");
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
    // summary line (with colour, the white style and a reset come before the line feed).
    static void expect_output_up_to_elapsed(const ChildRun& result, const std::string& head, bool colour) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        const std::string& out = result.out;
        const std::string tail = colour ? expected::foreground(expected::white) + expected::reset + "\n" : "\n";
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

// With colour on, the run's last line resets the style before its line feed, so that the
// shell's prompt after the run is not left in white; every other line, and a colour-off
// run, stays as it was.
TEST_F(EndToEndRuns, OnlyTheLastLineOfAColouredRunEndsWithAReset) {
    temp_.write_text("work/walk.movala", walk_movala_bytes());
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> environment;
        bool colour;
    };
    const Case cases[] = {
        {{}, {"TERM=xterm"}, true},
        {{}, {"TERM=xterm", "NO_COLOR=1"}, false},
        {{"walk.movala"}, {"TERM=xterm"}, true},
        {{"walk.movala"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + ::testing::PrintToString(c.environment));
        const ChildRun result = run(c.arguments, c.environment);
        // Every line but the last is built exactly as before, without a reset.
        const std::string head = banner(c.colour) + expected::scale_line("1.00", c.colour);
        if (c.arguments.empty()) {
            const std::string warning = expected::line(
                "Warning",
                {{"Either drag and drop files or folders onto the app, or use the command line!", expected::orange}},
                c.colour);
            expect_whole_output(result, head + expected::as_last_line(warning, c.colour));
            EXPECT_EQ(result.out.ends_with(expected::reset + "\n"), c.colour);
        } else {
            expect_output_up_to_elapsed(result,
                                        head + converter("Received 1 files/folders to convert", c.colour) +
                                            converter("Found 1 Movala and Formeld files", c.colour) +
                                            converting("walk.movala", c.colour) + summary_start(1, 1, c.colour),
                                        c.colour);
        }
    }
}

// A file name shown on the console cannot drive the terminal: its control characters
// (C0, DEL and C1) are shown as U+FFFD, as an invalid byte is, so a downloaded file
// cannot retitle or clear the terminal or print a line of its own.
TEST_F(EndToEndRuns, ControlCharactersInFileNamesAreShownAsReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string file;
        std::string shown;
    };
    const Case cases[] = {
        {"title\x1b]0;owned\x07.movala", "title" + fffd + "]0;owned" + fffd + ".movala"},
        {"cr\rFinished with 99 of 99.movala", "cr" + fffd + "Finished with 99 of 99.movala"},
        {"lf\n[Converter]         : forged.movala", "lf" + fffd + "[Converter]         : forged.movala"},
        {"del\x7f.formeld", "del" + fffd + ".formeld"},
        {"csi\xc2\x9b" "2J.formeld", "csi" + fffd + "2J.formeld"},
        {"tab\t\x01.formeld", "tab" + fffd + fffd + ".formeld"},
        {"caf\xc3\xa9 \xe2\x80\xa2 ok.movala", "caf\xc3\xa9 \xe2\x80\xa2 ok.movala"},
    };
    std::vector<std::string> arguments;
    std::string lines;
    for (const Case& c : cases) {
        temp_.write_text("work/" + c.file, "not a source file");
        arguments.push_back(c.file);
        lines += converting(c.shown) + failed(c.shown);
    }
    const ChildRun result = run(arguments);
    expect_output_up_to_elapsed(result,
                                banner(false) + expected::scale_line("1.00", false) +
                                    converter("Received 7 files/folders to convert") +
                                    converter("Found 7 Movala and Formeld files") + lines + summary_start(0, 7),
                                false);
    const std::string& out = result.out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        const bool c1 = byte == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(out[i + 1]) <= 0x9F;
        EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) << "control character at byte " << i;
    }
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

// Under a file-size limit (ulimit -f), the write that passes it fails instead of ending
// the program by SIGXFSZ: that file fails, an earlier output of it stays, no temporary
// file is left, and the files after it are still converted.
TEST_F(EndToEndRuns, AFileSizeLimitFailsOnlyTheFilesThatPassIt) {
    const std::string walk = walk_nexa_bytes();
    const std::string crate = crate_nexa_bytes();
    ASSERT_GT(crate.size(), walk.size());
    struct Case {
        std::size_t limit;
        std::vector<std::string> files;
        std::vector<bool> converts;
    };
    const Case cases[] = {
        {100, {"walk.movala"}, {false}},
        {walk.size(), {"crate.formeld", "walk.movala"}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "limit " << c.limit);
        temp_.write_text("work/walk.movala", walk_movala_bytes());
        temp_.write_text("work/crate.formeld", crate_formeld_bytes());
        temp_.write_text("work/walk.nexa", "earlier output");
        temp_.write_text("work/crate.nexa", "earlier output");

        ChildSetup limited = setup(c.files);
        limited.file_size_bytes = c.limit;
        const ChildRun result = run_child(limited);
        std::string lines;
        int converted = 0;
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            lines += converting(c.files[i]);
            if (c.converts[i]) ++converted;
            else lines += failed(c.files[i]);
        }
        expect_output_up_to_elapsed(result,
                                    banner(false) + expected::scale_line("1.00", false) +
                                        converter("Received " + std::to_string(c.files.size()) +
                                                  " files/folders to convert") +
                                        converter("Found " + std::to_string(c.files.size()) +
                                                  " Movala and Formeld files") +
                                        lines + summary_start(converted, static_cast<int>(c.files.size())),
                                    false);
        EXPECT_EQ(sorted_entries(work_),
                  (std::vector<std::string>{"crate.formeld", "crate.nexa", "walk.movala", "walk.nexa"}));
        for (std::size_t i = 0; i < c.files.size(); ++i) {
            const bool is_walk = c.files[i] == "walk.movala";
            const std::string output = work_ + (is_walk ? "/walk.nexa" : "/crate.nexa");
            EXPECT_EQ(file_content(output), c.converts[i] ? (is_walk ? walk : crate) : "earlier output") << output;
        }
    }
}

// Two sources with one output (a.movala and a.formeld both give a.nexa): the first one
// converts, the second fails instead of silently replacing the first one's result. The
// folder counts by identity, so another path to it changes nothing; the same file given
// again, by any path, is converted again.
TEST_F(EndToEndRuns, ASecondSourceOfTheSameOutputFailsAndTheFirstOutputStays) {
    temp_.write_text("work/dir/a.movala", walk_movala_bytes());
    temp_.write_text("work/dir/a.formeld", crate_formeld_bytes());
    temp_.symlink("dir", "work/link");
    const std::string walk = walk_nexa_bytes();
    const std::string crate = crate_nexa_bytes();
    struct Case {
        std::vector<std::string> arguments;
        std::vector<bool> converts;
        const std::string& output;
    };
    const Case cases[] = {
        {{"dir/a.movala", "dir/a.formeld"}, {true, false}, walk},
        {{"dir/a.formeld", "dir/a.movala"}, {true, false}, crate},
        {{"dir/a.movala", "link/a.formeld"}, {true, false}, walk},
        {{"dir/a.formeld", "link/a.formeld", "./dir/a.formeld"}, {true, true, true}, crate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        std::filesystem::remove(work_ + "/dir/a.nexa");
        std::string lines;
        int converted = 0;
        for (std::size_t i = 0; i < c.arguments.size(); ++i) {
            const std::string name = std::filesystem::path(c.arguments[i]).filename().string();
            lines += converting(name);
            if (c.converts[i]) ++converted;
            else lines += failed(name);
        }
        const std::string count = std::to_string(c.arguments.size());
        expect_output_up_to_elapsed(run(c.arguments),
                                    banner(false) + expected::scale_line("1.00", false) +
                                        converter("Received " + count + " files/folders to convert") +
                                        converter("Found " + count + " Movala and Formeld files") + lines +
                                        summary_start(converted, static_cast<int>(c.arguments.size())),
                                    false);
        EXPECT_EQ(file_content(work_ + "/dir/a.nexa"), c.output);
        EXPECT_EQ(sorted_entries(work_ + "/dir"), (std::vector<std::string>{"a.formeld", "a.movala", "a.nexa"}));
    }
}

}  // namespace
