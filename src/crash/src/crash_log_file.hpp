#pragma once
// Writing the crash log's bytes: async-signal-safe, and silent about every failure,
// because the process is about to end whether or not the log could be written.

#include <span>

namespace torvex {

// Creates or truncates `path` (mode 0666 before the umask) and writes `bytes` to it.
void write_crash_file(const char* path, std::span<const char> bytes) noexcept;

}  // namespace torvex
