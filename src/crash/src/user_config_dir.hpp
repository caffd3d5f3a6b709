#pragma once
// The per-user configuration folder, found the way desktop programs on Linux agree on.

#include <filesystem>
#include <optional>

namespace torvex {

// XDG_CONFIG_HOME when it is an absolute path, else <home>/.config. The home folder is
// HOME when set and non-empty (used as it stands), else the password database's entry
// for the real user. Without a home folder there is no configuration folder at all,
// whatever XDG_CONFIG_HOME says.
std::optional<std::filesystem::path> user_config_dir();

}  // namespace torvex
