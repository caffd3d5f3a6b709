#pragma once
// Input gathering: the path arguments of a run become the ordered list of source files.

#include <dirent.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// True when `path` is a folder after following symbolic links; a path that does not
// exist or cannot be examined is not one.
bool is_folder(const std::string& path);

// True when the extension of `file_name` is one of the route table's, byte for byte
// ("movala" or "formeld").
bool has_source_extension(std::string_view file_name) noexcept;

// The path is not a folder, has a file name, and that name has a source extension.
bool is_source_file(const std::string& path);

// `folder`, then one '/' unless it already ends with one, then `entry_name`.
std::string join_entry_path(std::string_view folder, std::string_view entry_name);

// Opens a folder for listing, like opendir(3). Tests put a failing one in its place.
using OpenDirectory = std::function<DIR*(const char* path)>;

// The source files named directly, in argument order, then those found one level deep
// in each folder argument, folder by folder in listing order. A folder that cannot be
// listed is reported on the console and skipped.
std::vector<std::string> collect_inputs(std::span<const std::string> path_arguments,
                                        const OpenDirectory& open_directory = ::opendir);

}  // namespace torvex
