#pragma once
// Input gathering as data: the path arguments of a run become the ordered list of source
// files, together with what each argument that gave no file was, so that the converter,
// its run report and torvex-info all gather the same way and each says it in its own
// words.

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

// Why a path argument gave no source file.
enum class EmptyArgumentReason {
    Missing,           // nothing by that name (or it cannot be examined): a typo, an option word
    NotASourceFile,    // it exists, but is neither a folder nor a source file
    EmptyFolder,       // a folder without a source file one level down
    UnlistableFolder,  // a folder that could not be opened for listing
};

// A stable word for scripts: "missing", "not-a-source-file", "empty-folder",
// "unlistable-folder".
std::string_view to_string(EmptyArgumentReason reason) noexcept;

struct EmptyArgument {
    std::string argument;  // as given
    EmptyArgumentReason reason;
    int system_error = 0;  // errno of the failed examination or listing; 0 when none
};

struct Gathering {
    // The source files named directly, in argument order, then those found one level
    // deep in each folder argument, folder by folder in listing order.
    std::vector<std::string> files;
    // Every path argument that contributed nothing to `files`, in argument order.
    std::vector<EmptyArgument> empty_arguments;
};

// Gathers without printing anything.
Gathering gather_inputs(std::span<const std::string> path_arguments,
                        const OpenDirectory& open_directory = ::opendir);

}  // namespace torvex
