#pragma once
// Runs a built program (torvex or torvex-crashlog) in a child process the way the crash
// tests need: a chosen environment, umask and address-space cap, and a standard output
// that is either captured or a pipe whose reader has already gone away.

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "child_output.hpp"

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

// How the program ended and what it printed; describe() for assertion messages.
using ChildRun = testing::CapturedRun;

ChildRun run_child(const ChildSetup& setup);

// The paths of the built programs: TORVEX_BINARY from the environment, the reader's
// from the build.
std::string torvex_binary();
std::string crashlog_binary();

}  // namespace torvex::crash_tests
