#pragma once
// Writing the crash log's bytes: async-signal-safe, and silent about every failure,
// because the process is about to end whether or not the log could be written.

#include <span>

namespace torvex {

// Opens the crash folder at `folder_path` for writing the log into later, by this
// descriptor rather than by a path that could change underneath. Returns -1, so that no
// log is written, when it cannot be opened or is not owned by the effective user: a
// privileged run (under sudo, which keeps HOME) must not write into a folder that
// another user controls. Links on the way to the folder are followed, so a
// configuration folder that its owner reached through a link of their own is fine.
int open_crash_folder(const char* folder_path) noexcept;

// Creates or truncates the file `name` in the folder `folder` (a descriptor from
// open_crash_folder; mode 0666 before the umask) and writes `bytes` to it. A symbolic
// link in the file's place is not followed: the log is then not written.
void write_crash_file(int folder, const char* name, std::span<const char> bytes) noexcept;

}  // namespace torvex
