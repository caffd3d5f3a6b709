// console_print against the real standard output descriptor, redirected for each test.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "kadrun/console.hpp"

namespace {

using kadrun::ConsoleColor;

// The descriptor's offset sits at the end after the writes, so the function rewinds to 0 first and
// then reads until end of file or an error.
std::string read_whole_file(int descriptor) {
    std::string bytes;
    char chunk[4096];
    ::lseek(descriptor, 0, SEEK_SET);
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Points descriptor 1 at a fresh temporary file (or closes it) and restores it after.
class ConsolePrint : public ::testing::Test {
protected:
    void SetUp() override {
        // stdio output still buffered is flushed first, so it reaches the real stdout before
        // descriptor 1 is redirected.
        std::fflush(stdout);
        saved_stdout_ = ::dup(STDOUT_FILENO);
        ASSERT_GE(saved_stdout_, 0);
        char name[] = "/tmp/console_print_XXXXXX";
        file_ = ::mkstemp(name);
        ASSERT_GE(file_, 0);
        ::unlink(name);
        ASSERT_EQ(::dup2(file_, STDOUT_FILENO), STDOUT_FILENO);
        const char* term = std::getenv("TERM");
        saved_term_ = term ? term : "";
        // The had_ flags tell an unset variable apart from an empty one, so TearDown can restore
        // either case exactly.
        had_term_ = term != nullptr;
        const char* no_color = std::getenv("NO_COLOR");
        saved_no_color_ = no_color ? no_color : "";
        had_no_color_ = no_color != nullptr;
    }
    // Descriptor 1 is pointed back at the saved copy before both copies are closed.
    void TearDown() override {
        ::dup2(saved_stdout_, STDOUT_FILENO);
        ::close(saved_stdout_);
        ::close(file_);
        if (had_term_) ::setenv("TERM", saved_term_.c_str(), 1); else ::unsetenv("TERM");
        if (had_no_color_) ::setenv("NO_COLOR", saved_no_color_.c_str(), 1); else ::unsetenv("NO_COLOR");
    }
    std::string captured() const { return read_whole_file(file_); }

    int saved_stdout_ = -1;
    int file_ = -1;

private:
    std::string saved_term_, saved_no_color_;
    bool had_term_ = false, had_no_color_ = false;
};

TEST_F(ConsolePrint, WritesPlainLinesWithoutTerm) {
    ::unsetenv("TERM");
    kadrun::console_print("Info", {{"abc", ConsoleColor::White}});
    kadrun::console_print("Warning", {{"x", ConsoleColor::Orange}, {"y", ConsoleColor::Green}});
    // The first label is padded to twenty characters with 14 spaces and "[Warning]" with 11; the
    // segments are joined with no gap.
    EXPECT_EQ(captured(), "[Info]              : abc\n[Warning]           : xy\n");
}

// Colour is written even into a plain file, because the decision follows TERM and NO_COLOR and not
// whether the output is a terminal.
TEST_F(ConsolePrint, WritesColourIntoAFileWhenTermIsSet) {
    ::setenv("TERM", "xterm", 1);
    ::unsetenv("NO_COLOR");
    kadrun::console_print("Info", {{"abc", ConsoleColor::White}});
    const std::string expected =
        "\x1b[0m\x1b[38;2;39;155;212m\x1b[48;2;35;35;35m[Info]              "
        "\x1b[0m\x1b[38;2;255;255;255m: \x1b[0m\x1b[38;2;255;255;255mabc"
        "\x1b[0m\x1b[38;2;255;255;255m\n";
    EXPECT_EQ(captured(), expected);
}

TEST_F(ConsolePrint, DecidesColourAgainForEveryLine) {
    ::setenv("TERM", "xterm", 1);
    ::setenv("NO_COLOR", "", 1);
    kadrun::console_print("A", {{"1", ConsoleColor::White}});
    ::unsetenv("NO_COLOR");
    kadrun::console_print("B", {{"2", ConsoleColor::White}});
    const std::string out = captured();
    // The first line is plain because NO_COLOR is set, even though it is empty; after NO_COLOR is
    // unset, the second line starts with a reset, so colour is decided anew for each line.
    const std::string first = "[A]" + std::string(17, ' ') + ": 1\n";
    ASSERT_GT(out.size(), first.size());
    EXPECT_EQ(out.substr(0, first.size()), first);
    EXPECT_EQ(out.substr(first.size(), 4), "\x1b[0m");
}

TEST_F(ConsolePrint, ClosedStandardOutputDropsTheLineSilently) {
    ::unsetenv("TERM");
    // Printing while descriptor 1 is closed must neither abort nor leave anything behind once the
    // file is put back.
    ASSERT_EQ(::close(STDOUT_FILENO), 0);
    kadrun::console_print("Info", {{"dropped", ConsoleColor::White}});
    ASSERT_EQ(::dup2(file_, STDOUT_FILENO), STDOUT_FILENO);
    kadrun::console_print("Info", {{"kept", ConsoleColor::White}});
    EXPECT_EQ(captured(), "[Info]              : kept\n");
}

TEST_F(ConsolePrint, LongLinesAreWrittenWhole) {
    ::unsetenv("TERM");
    // At 200000 bytes the text exceeds a typical pipe buffer, and the test expects every byte in
    // the file.
    const std::string text(200000, 'q');
    kadrun::console_print("Info", {{text, ConsoleColor::White}});
    EXPECT_EQ(captured(), "[Info]              : " + text + "\n");
}

using ConsolePrintDeathTest = ConsolePrint;

TEST_F(ConsolePrintDeathTest, BrokenPipeIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child ignores SIGPIPE, so the write fails with EPIPE instead of the signal killing it.
    // Closing the read end makes that write fail. If console_print returned normally, _Exit(0)
    // would make the death test fail.
    EXPECT_DEATH(
        {
            std::signal(SIGPIPE, SIG_IGN);
            int ends[2];
            if (::pipe(ends) != 0) std::_Exit(3);
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
            kadrun::console_print("Info", {{"abc", ConsoleColor::White}});
            std::_Exit(0);  // not reached when the failure is fatal
        },
        "failed printing to stdout: Broken pipe");
}

}  // namespace
