// The run report beside the console: the console bytes do not change, a run killed
// after its first file keeps that file's record, and a report that cannot be created
// costs one warning line and nothing else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <cerrno>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "diagnosis_support.hpp"
#include "../driver/elapsed_form.hpp"
#include "temp_folder.hpp"
#include "walk_example.hpp"

namespace {

using torvex::testing::TempFolder;

// The console output with the elapsed time of the summary line taken out (after
// checking its form), so that two runs compare byte for byte.
std::string without_elapsed(const std::string& out) {
    const std::string marker = " assets converted in ";
    const auto at = out.rfind(marker);
    if (at == std::string::npos) return out;
    const auto start = at + marker.size();
    const auto end = out.find('\n', start);
    EXPECT_TRUE(is_elapsed_form(out.substr(start, end - start))) << out;
    return out.substr(0, start) + "<elapsed>" + out.substr(end);
}

// A folder with a good animation, a broken one and a mistyped folder argument.
struct Inputs {
    TempFolder folder;
    std::vector<std::string> arguments;
    Inputs() {
        folder.write("a_walk.movala", torvex::examples::walk_movala().build());
        folder.write("b_cut.movala", torvex::examples::walk_movala().truncate_at(50).build());
        arguments = {"a_walk.movala", "b_cut.movala", "--sacle", "2"};
    }
};

TEST(RunReport, ConsoleBytesAreTheSameWithAndWithoutTheReport) {
    Inputs inputs;
    const torvex::testing::ChildRun plain = run_torvex(inputs.arguments, inputs.folder.path());
    const torvex::testing::ChildRun reported = run_torvex(inputs.arguments, inputs.folder.path(),
                                           {"TORVEX_REPORT=" + inputs.folder.file("report.jsonl")});
    ASSERT_EQ(plain.exit_status, 0);
    ASSERT_EQ(reported.exit_status, 0);
    EXPECT_NE(plain.out.find("Failed to convert: \"b_cut.movala\""), std::string::npos);
    EXPECT_EQ(without_elapsed(reported.out), without_elapsed(plain.out));
    EXPECT_EQ(reported.err, plain.err);

    const std::vector<std::string> lines = split_lines(torvex::testing::read_text_file(inputs.folder.file("report.jsonl")));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "{\"type\": \"argument\", \"argument\": \"--sacle\", \"reason\": \"missing\", "
                        "\"system_error\": \"No such file or directory\"}");
    EXPECT_EQ(lines[1], "{\"type\": \"argument\", \"argument\": \"2\", \"reason\": \"missing\", "
                        "\"system_error\": \"No such file or directory\"}");
    const auto walk_size = std::filesystem::file_size(inputs.folder.file("a_walk.movala"));
    const auto nexa_size = std::filesystem::file_size(inputs.folder.file("a_walk.nexa"));
    EXPECT_TRUE(lines[2].starts_with("{\"type\": \"file\", \"path\": \"a_walk.movala\", \"output\": \"a_walk.nexa\", "
                                     "\"status\": \"converted\", \"input_size\": " + std::to_string(walk_size) +
                                     ", \"output_size\": " + std::to_string(nexa_size) + ", \"elapsed_ns\": "))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("{\"type\": \"file\", \"path\": \"b_cut.movala\", \"output\": \"b_cut.nexa\", "
                                     "\"status\": \"failed\", \"error\": {\"kind\": \"unexpected_eof\", "))
        << lines[3];
    EXPECT_TRUE(lines[4].starts_with("{\"type\": \"totals\", \"found\": 2, \"converted\": 1, \"failed\": 1, "))
        << lines[4];
}

TEST(RunReport, AReportThatCannotBeCreatedCostsOneWarningLine) {
    Inputs inputs;
    const torvex::testing::ChildRun plain = run_torvex(inputs.arguments, inputs.folder.path());
    const std::string unwritable = inputs.folder.file("no/such/folder/report.jsonl");
    const torvex::testing::ChildRun warned = run_torvex(inputs.arguments, inputs.folder.path(), {"TORVEX_REPORT=" + unwritable});
    ASSERT_EQ(warned.exit_status, 0);
    std::vector<std::string> plain_lines = split_lines(without_elapsed(plain.out));
    const std::vector<std::string> warned_lines = split_lines(without_elapsed(warned.out));
    // The warning comes right after the scale line, and is the only difference.
    ASSERT_EQ(warned_lines.size(), plain_lines.size() + 1);
    EXPECT_EQ(warned_lines[6], "[Warning]           : Failed to create the run report \"" + unwritable +
                                   "\": No such file or directory; the run goes on without it");
    plain_lines.insert(plain_lines.begin() + 6, warned_lines[6]);
    EXPECT_EQ(warned_lines, plain_lines);
    EXPECT_TRUE(std::filesystem::exists(inputs.folder.file("a_walk.nexa")));
}

// A run of many files killed as soon as its first record is in the report: every file
// that the console shows finished has its complete record, at most the one in progress
// has none, and there is no totals line.
TEST(RunReport, ARunKilledMidwayKeepsEveryFinishedRecord) {
    TempFolder folder;
    const std::vector<std::byte> walk = torvex::examples::walk_movala().build();
    std::vector<std::string> arguments;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = "walk" + std::to_string(i) + ".movala";
        folder.write(name, walk);
        arguments.push_back(name);
    }
    const std::string report = folder.file("killed.jsonl");
    const std::string console_path = folder.file("console.txt");
    std::vector<std::string> argv_strings = {torvex::testing::torvex_binary()};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_strings = scratch_environment(folder.path(), {"TORVEX_REPORT=" + report});
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> out;
        for (std::string& text : strings) out.push_back(text.data());
        out.push_back(nullptr);
        return out;
    };
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(env_strings);

    // The console goes to a file, so nothing the test does not read can hold the run up.
    const int console = ::open(console_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_NE(console, -1);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::dup2(console, STDOUT_FILENO);
        if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(console);
    // Killed as soon as the first record is there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(report) || torvex::testing::read_text_file(report).find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const std::string console_text = torvex::testing::read_text_file(console_path);

    const std::string text = torvex::testing::read_text_file(report);
    const std::vector<std::string> lines = split_lines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(text.ends_with("}\n"));  // no record is cut
    std::size_t started = 0;
    for (std::size_t at = console_text.find("Converting"); at != std::string::npos;
         at = console_text.find("Converting", at + 1))
        ++started;
    // A thousand files take far longer than the first record: a run that ended by itself
    // wrote its records only at the end.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(console_text.find("Finished with"), std::string::npos);
    ASSERT_GE(started, 1u);
    EXPECT_TRUE(lines.size() == started || lines.size() + 1 == started) << lines.size() << " of " << started;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("{\"type\": \"file\", \"path\": \"walk" + std::to_string(i) +
                                         ".movala\", \"output\": \"walk" + std::to_string(i) +
                                         ".nexa\", \"status\": \"converted\", ") &&
                    lines[i].ends_with("}"))
            << lines[i];
}

}  // namespace
