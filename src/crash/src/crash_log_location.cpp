/*
 * Derives the crash log's location inside a configuration folder, either one passed in or the
 * user's own; when user_config_dir finds none, user_crash_log_path yields no path.
 */
#include "torvex/crash_log_location.hpp"

#include "user_config_dir.hpp"

namespace torvex {

std::filesystem::path crash_folder(const std::filesystem::path& config_dir) {
    return config_dir / "skellvane";
}

std::filesystem::path crash_log_path(const std::filesystem::path& config_dir) {
    return crash_folder(config_dir) / crash_log_name;
}

std::optional<std::filesystem::path> user_crash_log_path() {
    const std::optional<std::filesystem::path> config_dir = user_config_dir();
    if (!config_dir) return std::nullopt;
    return crash_log_path(*config_dir);
}

}  // namespace torvex
