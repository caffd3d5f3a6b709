#pragma once
// Where the crash log lives: <configuration folder>/skellvane/torvex.crash. The program
// writes it there and torvex-crashlog reads it from there by default.

#include <filesystem>
#include <optional>

namespace torvex {

// The log's name inside the crash folder.
inline constexpr const char* crash_log_name = "torvex.crash";

std::filesystem::path crash_folder(const std::filesystem::path& config_dir);
std::filesystem::path crash_log_path(const std::filesystem::path& config_dir);

// The crash log of the current user, or nothing when the user has no home folder.
std::optional<std::filesystem::path> user_crash_log_path();

}  // namespace torvex
