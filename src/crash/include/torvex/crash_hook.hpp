#pragma once
// Crash reporting: a fatal internal fault writes a scrambled log into the user's
// configuration folder, and the process then ends with SIGABRT.

#include <string_view>

#include "kadrun/check.hpp"

namespace torvex {

// Creates the program's configuration folder and installs the crash hook for failed
// checks (kadrun::fatal_error), uncaught exceptions and the fatal signals SIGSEGV,
// SIGBUS, SIGFPE and SIGILL. Never fails visibly: without a home folder it does
// nothing, and a folder that cannot be created is ignored. Only the first call counts.
void install_crash_hook();

// The installed fatal handler: writes the crash log for `message`, raised at `where`.
// Writes at most once per process; its caller ends the process when it returns.
void write_crash_log(std::string_view message, kadrun::SourceLocation where) noexcept;

}  // namespace torvex
