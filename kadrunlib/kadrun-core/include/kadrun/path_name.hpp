#pragma once
// The name rules of paths, shared by input gathering, the driver's messages and the
// output path. Paths are byte strings; nothing here touches the file system.

#include <optional>
#include <string_view>

namespace kadrun {

// The last component of `path`, ignoring trailing '/' characters and a trailing "."
// component: "dir/a.movala/" and "dir/a.movala/." both give "a.movala". A path whose
// last component is "..", the root "/" and the empty path have none. The view points
// into `path`.
std::optional<std::string_view> path_file_name(std::string_view path) noexcept;

// The part of a file name after its last '.', unless that '.' is the name's first
// character: ".movala" and ".." have none, "a..movala" has "movala", "a.movala." has "".
std::optional<std::string_view> file_name_extension(std::string_view file_name) noexcept;

// The file name without its extension and the dot before it (the whole name when it has
// no extension). The view points into `file_name`.
std::string_view file_name_stem(std::string_view file_name) noexcept;

}  // namespace kadrun
