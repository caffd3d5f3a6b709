// Every kind of fatal fault reaches the installed hook: a failed check, an uncaught
// exception (std::terminate) and the synchronous fatal signals. Each case runs in a
// death-test child that installs the hook with HOME in a scratch folder; the child must
// end by SIGABRT with nothing on standard error and leave the crash log behind.

#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>

#include "crash_test_support.hpp"
#include "crash_text.hpp"
#include "kadrun/check.hpp"
#include "temp_folder.hpp"
#include "torvex/crash_hook.hpp"

namespace torvex::crash_tests {
namespace {

using torvex::testing::TempFolder;

namespace fs = std::filesystem;

// The line of the failing check below.
constexpr int check_line = __LINE__ + 2;
[[noreturn]] void fail_a_check() {
    KADRUN_CHECK(1 + 1 == 3, "arithmetic has changed");
    std::abort();  // not reached
}

[[noreturn]] void terminate_with_exception() {
    try {
        throw std::runtime_error("boom");
    } catch (...) {
        std::terminate();
    }
}

// A real fault, not a raised signal: a read from a page with no access.
void read_inaccessible_page() {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    [[maybe_unused]] const int value = *static_cast<volatile int*>(page);
}

struct FaultCase {
    std::string name;
    std::function<void()> fault;
    std::string expected;  // regular expression for the whole text before the backtrace
    bool named_frames;     // outside signal handlers the frames carry names
};

// `text` as a regular expression that matches exactly it.
std::string quoted(std::string_view text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(std::string(text), special, R"(\$&)");
}

TEST(CrashHookPaths, EveryFatalFaultWritesTheLogAndEndsByAbortSilently) {
    const std::string lead_in = quoted(crash_lead_in);
    const std::string no_location = quoted("<unknown>:0:0:\n");
    const std::vector<FaultCase> cases = {
        {"failed check", fail_a_check,
         lead_in + "[^\\n]*crash_hook_paths_test\\.cpp:" + std::to_string(check_line) + ":[0-9]+:\\n" +
             "arithmetic has changed",
         true},
        {"uncaught exception", terminate_with_exception,
         lead_in + no_location + "uncaught exception of type std::runtime_error: boom", true},
        {"terminate without exception", [] { std::terminate(); },
         lead_in + no_location + "terminate called without an active exception", true},
        {"segmentation fault", read_inaccessible_page,
         lead_in + no_location + "SIGSEGV: invalid memory access at address 0x[0-9a-f]+", false},
        {"raised SIGBUS", [] { ::raise(SIGBUS); }, lead_in + no_location + "SIGBUS: [^\\n]+ at address 0x[0-9a-f]+",
         false},
        {"raised SIGFPE", [] { ::raise(SIGFPE); }, lead_in + no_location + "SIGFPE: [^\\n]+ at address 0x[0-9a-f]+",
         false},
        {"raised SIGILL", [] { ::raise(SIGILL); }, lead_in + no_location + "SIGILL: [^\\n]+ at address 0x[0-9a-f]+",
         false},
    };
    // The "fast" style forks, so the child writes into the parent's scratch folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder scratch;
        const std::string home = scratch.path().string();
        EXPECT_EXIT(
            {
                ::setenv("HOME", home.c_str(), 1);
                ::unsetenv("XDG_CONFIG_HOME");
                install_crash_hook();
                c.fault();
                std::exit(0);
            },
            ::testing::KilledBySignal(SIGABRT), "^$");

        const std::optional<std::string> log = read_file(scratch / ".config/skellvane/torvex.crash");
        ASSERT_TRUE(log.has_value()) << "no crash log";
        const std::string text = xor_with_build_key(*log);
        const std::string frame = c.named_frames ? R"(\{ fn: ("[^"\n]+"|<unknown>) \})" : R"(\{ fn: <unknown> \})";
        const std::regex shape(c.expected + " Backtrace \\[" + frame + "(, " + frame + ")*\\] \\(0\\.1\\.0\\)");
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
    }
}

// The contrast: before the hook is installed, the same check is reported on standard
// error by the default handler.
TEST(CrashHookPaths, BeforeInstallingAFailedCheckIsReportedOnStandardError) {
    EXPECT_EXIT(fail_a_check(), ::testing::KilledBySignal(SIGABRT),
                "crash_hook_paths_test\\.cpp:" + std::to_string(check_line) + ":[0-9]+: arithmetic has changed");
}

}  // namespace
}  // namespace torvex::crash_tests
