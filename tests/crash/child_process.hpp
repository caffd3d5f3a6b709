#pragma once
// Runs a built program (torvex or torvex-crashlog) in a child process the way the crash
// tests need: a chosen environment, umask and address-space cap, and a standard output
// that is either captured or a pipe whose reader has already gone away.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace torvex::crash_tests {

enum class StandardOutput {
    Captured,    // a pipe read by the test
    ClosedPipe,  // a pipe whose read end is closed before the program starts
};

struct ChildSetup {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // the whole environment, "NAME=value" entries
    StandardOutput output = StandardOutput::Captured;
    mode_t umask = 022;
    std::string working_folder;  // empty: the test's own
    std::optional<std::size_t> address_space_bytes;  // RLIMIT_AS for the child
};

struct ChildRun {
    bool exited = false;  // ended through exit(); otherwise `signal` says how it ended
    int exit_status = -1;
    int signal = 0;
    bool timed_out = false;
    std::string out;
    std::string err;

    std::string describe() const;  // for assertion messages
};

ChildRun run_child(const ChildSetup& setup);

// The paths of the built programs: TORVEX_BINARY from the environment, the reader's
// from the build.
std::string torvex_binary();
std::string crashlog_binary();

}  // namespace torvex::crash_tests
