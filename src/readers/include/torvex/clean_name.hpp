#pragma once
// The name rules of bone and material names: characters that file systems and scene
// tools refuse become underscores, reserved device names and dot-only names are
// replaced, and a name never ends in dots, never starts with a digit and is never
// empty or "default".

#include <string>
#include <string_view>

namespace torvex::formeld {

// Works on whole characters (UTF-8 decoded). Bytes that are not valid UTF-8 pass
// through unchanged; names read from files are always valid.
std::string clean_name(std::string_view name);

}  // namespace torvex::formeld
