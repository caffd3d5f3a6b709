// Runs the built program in temporary folders and compares its standard output byte
// for byte. The elapsed time in the summary varies from run to run; only its form is
// checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "elapsed_form.hpp"
#include "nexa_file_check.hpp"
#include "routes.hpp"
#include "child_process.hpp"
#include "temp_folder.hpp"

namespace {

using torvex::testing::ChildRun;
using torvex::testing::ChildSetup;
using torvex::testing::run_child;
using torvex::testing::StandardInput;
using torvex::testing::TempFolder;
using torvex::testing::StandardOutput;

// Builds one uncoloured console line: the label in square brackets, padded with spaces to 20
// columns, then ": ", the text and a line feed. For example, "Info" becomes "[Info]" (6
// characters) plus 14 spaces. A bracketed label of 20 or more characters is neither padded nor
// cut.
std::string line(const std::string& label, const std::string& text) {
    std::string bracketed = "[" + label + "]";
    if (bracketed.size() < 20) bracketed.append(20 - bracketed.size(), ' ');
    return bracketed + ": " + text + "\n";
}

// The five-line header printed at the start of each run shown here. The version and URL come from
// build macros pasted in as string literals, so the expected text follows whatever the build
// defines.
std::string banner() {
    const std::string separator(89, '-');
    return line("Info", separator) + line("Info", "Torvex v" TORVEX_VERSION) +
           line("Info", "Author: Quenmar (" TORVEX_AUTHOR_URL ")") +
           line("Info", "Desc: Movala & Formeld to Nexa converter.") + line("Info", separator);
}

// Takes the scale as the program prints it, for example "2.00", "NaN" or "-inf", not as a number.
std::string scale_line(const std::string& scale) {
    return line("Converter", "Using a scale of " + scale + ", configure with `--scale 1.0`");
}

// Tests expect this line to be the whole rest of the output, so a run with no path arguments
// prints no summary after it.
const std::string no_path_warning =
    line("Warning", "Either drag and drop files or folders onto the app, or use the command line!");

// The name is the one the program shows, the last component of the path. For example,
// "sub/y.formeld" is shown as "y.formeld".
std::string converting(const std::string& name) {
    return line("Converter", "\xe2\x80\xa2 Converting \"" + name + "\"");
}

std::string failed(const std::string& name) {
    return line("Error", "\xe2\x80\xa2 Failed to convert: \"" + name + "\"");
}

// The run's output up to the summary, and the summary without its elapsed time.
struct ExpectedRun {
    // Compared exactly: everything the program printed before the summary line.
    std::string before_summary;
    std::string summary_start;  // e.g. "Finished with 0 of 1 assets converted in "
};

// Each test gets a fresh TempFolder. work_ is the child's working folder, so relative path
// arguments resolve inside it.
class EndToEnd : public ::testing::Test {
protected:
    // HOME and XDG_CONFIG_HOME point into the test's own temporary folder, so no settings or files
    // outside it can change the output.
    ChildRun run(const std::vector<std::string>& arguments) {
        const std::string home = temp_.folder("home");
        const std::string config = temp_.folder("config");
        // No TERM and no NO_COLOR: lines come without colour.
        return run_child(setup(arguments, {"HOME=" + home, "XDG_CONFIG_HOME=" + config}));
    }

    // Standard input stays open and empty: a program that read it would wait until the
    // time limit.
    ChildSetup setup(const std::vector<std::string>& arguments, std::vector<std::string> environment) const {
        ChildSetup result;
        result.program = torvex::testing::torvex_binary();
        result.arguments = arguments;
        result.environment = std::move(environment);
        result.input = StandardInput::EmptyPipe;
        result.working_folder = work_;
        return result;
    }

    // Used for runs whose output holds no elapsed time, so it can be compared whole. The EXPECTs
    // keep going after a failure and report every mismatch.
    static void expect_whole_output(const ChildRun& result, const std::string& expected) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, expected);
    }

    static void expect_output_with_summary(const ChildRun& result, const ExpectedRun& expected) {
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exit_status, 0);
        const std::string& out = result.out;
        const std::string summary_prefix = line("Converter", expected.summary_start);
        // Removes the line feed that line() appended, so head ends just before the elapsed time.
        // For example, "Finished with 0 of 1 assets converted in " is the last part of head, and
        // what follows in the output must be the elapsed text and "\n".
        const std::string head = expected.before_summary + summary_prefix.substr(0, summary_prefix.size() - 1);
        // Stops here because substr(head.size()) below would throw std::out_of_range on output
        // shorter than head.
        ASSERT_GE(out.size(), head.size()) << out;
        EXPECT_EQ(out.substr(0, head.size()), head);
        const std::string elapsed = out.substr(head.size());
        // Must hold before elapsed.size() - 1 is used: on an empty string that would wrap around.
        ASSERT_TRUE(elapsed.ends_with('\n')) << "elapsed: " << elapsed;
        // Only the shape of the time is checked, because its value differs from run to run.
        EXPECT_TRUE(is_elapsed_form(elapsed.substr(0, elapsed.size() - 1))) << "elapsed: " << elapsed;
    }

    // Must stay declared before work_: members are built in declaration order, and work_'s
    // initializer calls temp_.folder.
    TempFolder temp_;
    std::string work_ = temp_.folder("work");
};

TEST_F(EndToEnd, NoArgumentsWarnsAndEnds) {
    expect_whole_output(run({}), banner() + scale_line("1.00") + no_path_warning);
}

// "--scale 2" is consumed as an option, which leaves no path, so the warning ends the run.
TEST_F(EndToEnd, ScaleAloneIsNoPath) {
    expect_whole_output(run({"--scale", "2"}), banner() + scale_line("2.00") + no_path_warning);
}

TEST_F(EndToEnd, SkipPauseAloneIsNoPath) {
    expect_whole_output(run({"--skip-pause"}), banner() + scale_line("1.00") + no_path_warning);
}

TEST_F(EndToEnd, ShowsSpecialScales) {
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    };
    // Each case shows one parsed value. The quoted "=" form is unquoted. "-0" keeps its sign. 1e39
    // overflows float to "inf". 1e30 prints the nearest float in full digits with no exponent.
    const Case cases[] = {
        {{"--scale=0.5"}, "0.50"},
        {{"--scale=\"0.5\""}, "0.50"},
        {{"--scale", "-0"}, "-0.00"},
        {{"--scale", "NaN"}, "NaN"},
        {{"--scale", "-Infinity"}, "-inf"},
        {{"--scale", "1e39"}, "inf"},
        {{"--scale", "1e30"}, "1000000015047466219876688855040.00"},
    };
    for (const Case& c : cases)
        expect_whole_output(run(c.arguments), banner() + scale_line(c.shown) + no_path_warning);
}

// "abc" is no number, so "--scale" and "abc" stay as path arguments, giving 3 received. Only
// file.movala counts as a source file, and it fails because it does not exist in work.
TEST_F(EndToEnd, InvalidScaleStaysAmongThePaths) {
    expect_output_with_summary(
        run({"--scale", "abc", "file.movala"}),
        {banner() + scale_line("1.00") + line("Converter", "Received 3 files/folders to convert") +
             line("Converter", "Found 1 Movala and Formeld files") + converting("file.movala") +
             failed("file.movala"),
         "Finished with 0 of 1 assets converted in "});
}

// A final "--scale" has no value, so it counts as one path. That path names no source file, giving
// 0 of 0.
TEST_F(EndToEnd, ScaleAsLastArgumentCountsAsAPath) {
    expect_output_with_summary(
        run({"--scale"}),
        {banner() + scale_line("1.00") + line("Converter", "Received 1 files/folders to convert") +
             line("Converter", "Found 0 Movala and Formeld files"),
         "Finished with 0 of 0 assets converted in "});
}

// Neither the .txt file nor the .movala in the nested "sub" folder is counted, so the folder is
// searched only at its top level.
TEST_F(EndToEnd, FolderWithoutSourceFiles) {
    temp_.write_text("work/assets/readme.txt", "x");
    temp_.write_text("work/assets/sub/deep.movala", "x");
    expect_output_with_summary(
        run({"assets"}),
        {banner() + scale_line("1.00") + line("Converter", "Received 1 files/folders to convert") +
             line("Converter", "Found 0 Movala and Formeld files"),
         "Finished with 0 of 0 assets converted in "});
}

// The file name holds two bytes that are not valid UTF-8. Each one is shown as its own replacement
// character, in both the converting line and the failed line.
TEST_F(EndToEnd, NonUtf8FileNameShowsReplacementCharacter) {
    temp_.write_text("work/bad\xff\xfe" "name.movala", "not an animation");
    const std::string shown = "bad\xef\xbf\xbd\xef\xbf\xbdname.movala";
    expect_output_with_summary(
        run({"--skip-pause", "bad\xff\xfe" "name.movala"}),
        {banner() + scale_line("1.00") + line("Converter", "Received 1 files/folders to convert") +
             line("Converter", "Found 1 Movala and Formeld files") + converting(shown) + failed(shown),
         "Finished with 0 of 1 assets converted in "});
}

// Named files are handled in argument order, duplicates included, so x.movala is tried twice.
// Files found inside folders come after them, even though "dir/" is the second argument. That
// gives 4 received and 4 found.
TEST_F(EndToEnd, FilesThenFolderFindingsEachReportedByName) {
    temp_.write_text("work/dir/z.movala", "broken");
    expect_output_with_summary(
        run({"x.movala", "dir/", "sub/y.formeld", "x.movala"}),
        {banner() + scale_line("1.00") + line("Converter", "Received 4 files/folders to convert") +
             line("Converter", "Found 4 Movala and Formeld files") + converting("x.movala") +
             failed("x.movala") + converting("y.formeld") + failed("y.formeld") + converting("x.movala") +
             failed("x.movala") + converting("z.movala") + failed("z.movala"),
         "Finished with 0 of 4 assets converted in "});
}

// Reads the whole file as bytes. If opening fails, the failure is recorded and an empty string is
// returned, so the later comparison fails instead of the test stopping.
std::string file_content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The shipped samples through the program: each output passes the Nexa check and holds
// the same bytes as the conversion route writes for the same file and scale.
TEST_F(EndToEnd, ConvertsTheSamplesOfBothKinds) {
    // TORVEX_EXAMPLES_DIR is set by the build. Each sample is copied twice, so the program and the
    // in-process route convert identical inputs in separate folders and their outputs do not
    // overwrite each other.
    const std::string examples = TORVEX_EXAMPLES_DIR;
    const std::string reference = temp_.folder("reference");
    for (const std::string name : {"walk.movala", "crate.formeld"}) {
        std::filesystem::copy_file(examples + "/" + name, work_ + "/" + name);
        std::filesystem::copy_file(examples + "/" + name, reference + "/" + name);
    }
    // A successful conversion prints only its converting line, with no line of its own for
    // success.
    expect_output_with_summary(
        run({"--scale", "2", "walk.movala", "crate.formeld"}),
        {banner() + scale_line("2.00") + line("Converter", "Received 2 files/folders to convert") +
             line("Converter", "Found 2 Movala and Formeld files") + converting("walk.movala") +
             converting("crate.formeld"),
         "Finished with 2 of 2 assets converted in "});

    // The reference outputs come from the library routes, using the same 2.0 that "--scale 2"
    // gives the program. Each output lands next to its source with a ".nexa" extension.
    ASSERT_TRUE(torvex::convert_animation(reference + "/walk.movala", 2.0f));
    ASSERT_TRUE(torvex::convert_model(reference + "/crate.formeld", 2.0f));
    for (const std::string name : {"walk.nexa", "crate.nexa"}) {
        const std::string written = work_ + "/" + name;
        EXPECT_TRUE(torvex::testing::passes_nexa_check(written));
        const std::string bytes = file_content(written);
        // Guards against both files being missing or empty, in which case two empty strings would
        // compare equal.
        EXPECT_FALSE(bytes.empty()) << name;
        EXPECT_EQ(bytes, file_content(reference + "/" + name)) << name;
    }
}

// setup() is used directly because run() gives no way to close standard output. The program's
// prints then fail, yet it must still exit with status 0.
TEST_F(EndToEnd, ClosedStandardDescriptorsDoNotStopTheRun) {
    const std::string home = temp_.folder("home");
    ChildSetup closed = setup({"missing.movala"}, {"HOME=" + home, "XDG_CONFIG_HOME=" + home});
    closed.output = StandardOutput::Closed;
    const ChildRun result = run_child(closed);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
