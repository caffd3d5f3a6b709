#pragma once
// Runs the built torvex program (path in TORVEX_BINARY) as a user would: in a chosen
// folder, with a chosen environment, capturing what it writes.

#include <string>
#include <vector>

struct ProgramRun {
    std::string standard_output;
    std::string standard_error;
    bool exited = false;     // ended normally (not by a signal, not killed for taking too long)
    int exit_status = -1;
};

struct ProgramSetup {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // "NAME=value" entries, the whole environment
    std::string working_folder;
    bool close_standard_descriptors = false;  // start with 0, 1 and 2 closed
    bool without_root = false;                 // give up root first (see unprivileged.hpp)
    long file_size_limit = -1;                 // bytes a file may grow to; -1 for no limit
};

// Exit statuses of the child when it could not start the program as asked.
inline constexpr int exit_status_cannot_drop_root = 125;
inline constexpr int exit_status_cannot_start = 127;

ProgramRun run_program(const ProgramSetup& setup);
