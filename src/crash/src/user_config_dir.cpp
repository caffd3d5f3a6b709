/*
 * Finds the per-user configuration folder from the environment. For the home folder it falls back
 * to the password database when HOME is unset or empty.
 */
#include "user_config_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace torvex {
namespace {

// Used when sysconf has no recommendation for the password lookup's buffer.
constexpr std::size_t fallback_password_buffer_size = 512;

std::optional<std::string> home_from_password_database() {
    // sysconf returns -1 when it has no size to suggest, so only a positive value sizes the
    // buffer.
    const long recommended = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    const std::size_t size =
        recommended > 0 ? static_cast<std::size_t>(recommended) : fallback_password_buffer_size;
    std::vector<char> buffer(size);
    passwd entry{};
    passwd* found = nullptr;
    // A nonzero return, such as ERANGE for a buffer too small, gives no home folder; the buffer is
    // not grown and the lookup is not retried.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0) return std::nullopt;
    // A missing entry, where found stays null, or an empty pw_dir also means no home folder.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') return std::nullopt;
    return std::string(found->pw_dir);
}

std::optional<std::string> home_folder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home);
    return home_from_password_database();
}

}  // namespace

std::optional<std::filesystem::path> user_config_dir() {
    const std::optional<std::string> home = home_folder();
    if (!home) return std::nullopt;
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    if (config_home != nullptr && config_home[0] == '/') return std::filesystem::path(config_home);
    return std::filesystem::path(*home) / ".config";
}

}  // namespace torvex
