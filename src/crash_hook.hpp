#pragma once
// Crash reporting: a fatal internal fault writes a scrambled log into the user's
// configuration folder, and the process then ends with SIGABRT.

namespace torvex {

// Creates the program's configuration folder and installs the crash hook. Never fails
// visibly: without a home folder it does nothing.
void install_crash_hook();

}  // namespace torvex
