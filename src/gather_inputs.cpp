#include "gather_inputs.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "kadrun/path_name.hpp"
#include "routes.hpp"

namespace torvex {
namespace {

// The entry paths of one folder that are not folders and carry a source extension, in
// listing order. A listing that breaks off keeps what it found so far.
std::vector<std::string> scan_folder(DIR* listing, const std::string& folder) {
    std::vector<std::string> findings;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (entry == nullptr) break;  // the end, or a read error: both end this folder
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string entry_path = join_entry_path(folder, name);
        if (is_folder(entry_path)) continue;
        if (has_source_extension(name)) findings.push_back(std::move(entry_path));
    }
    return findings;
}

// errno of stat(2) on `path`, or 0 when it can be examined.
int examination_error(const std::string& path) {
    if (path.find('\0') != std::string::npos) return EINVAL;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? 0 : errno;
}

// What one folder argument gave: its findings, or the reason it gave none.
struct FolderOutcome {
    std::vector<std::string> findings;
    std::optional<EmptyArgument> empty;
};

}  // namespace

bool is_folder(const std::string& path) {
    // A byte string with a NUL in it names nothing the system could examine.
    if (path.find('\0') != std::string::npos) return false;
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool has_source_extension(std::string_view file_name) noexcept {
    const auto extension = kadrun::file_name_extension(file_name);
    return extension && route_for_extension(*extension) != nullptr;
}

bool is_source_file(const std::string& path) {
    if (is_folder(path)) return false;
    const auto file_name = kadrun::path_file_name(path);
    return file_name && has_source_extension(*file_name);
}

std::string join_entry_path(std::string_view folder, std::string_view entry_name) {
    std::string path(folder);
    if (!path.ends_with('/')) path += '/';
    path += entry_name;
    return path;
}

std::string_view to_string(EmptyArgumentReason reason) noexcept {
    switch (reason) {
        case EmptyArgumentReason::Missing: return "missing";
        case EmptyArgumentReason::NotASourceFile: return "not-a-source-file";
        case EmptyArgumentReason::EmptyFolder: return "empty-folder";
        case EmptyArgumentReason::UnlistableFolder: return "unlistable-folder";
    }
    return "unknown";
}

Gathering gather_inputs(std::span<const std::string> path_arguments, const OpenDirectory& open_directory) {
    // Folders are listed first, in argument order; the source files named directly come
    // first in the result all the same.
    std::vector<std::optional<FolderOutcome>> folders(path_arguments.size());
    for (std::size_t i = 0; i < path_arguments.size(); ++i) {
        const std::string& argument = path_arguments[i];
        if (!is_folder(argument)) continue;
        FolderOutcome& outcome = folders[i].emplace();
        errno = 0;
        DIR* listing = open_directory(argument.c_str());
        if (listing == nullptr) {
            outcome.empty = EmptyArgument{argument, EmptyArgumentReason::UnlistableFolder, errno};
            continue;
        }
        outcome.findings = scan_folder(listing, argument);
        ::closedir(listing);
    }

    Gathering gathering;
    std::vector<bool> gave_file(path_arguments.size(), false);
    for (std::size_t i = 0; i < path_arguments.size(); ++i) {
        if (!is_source_file(path_arguments[i])) continue;
        gathering.files.push_back(path_arguments[i]);
        gave_file[i] = true;
    }
    for (std::size_t i = 0; i < path_arguments.size(); ++i) {
        if (!folders[i]) continue;
        // Each finding is examined again: the folder may have changed since the scan.
        for (std::string& found : folders[i]->findings) {
            if (!is_source_file(found)) continue;
            gathering.files.push_back(std::move(found));
            gave_file[i] = true;
        }
    }

    for (std::size_t i = 0; i < path_arguments.size(); ++i) {
        if (gave_file[i]) continue;
        const std::string& argument = path_arguments[i];
        if (folders[i]) {
            gathering.empty_arguments.push_back(
                folders[i]->empty ? *folders[i]->empty
                                  : EmptyArgument{argument, EmptyArgumentReason::EmptyFolder, 0});
        } else if (const int error = examination_error(argument); error != 0) {
            gathering.empty_arguments.push_back({argument, EmptyArgumentReason::Missing, error});
        } else {
            gathering.empty_arguments.push_back({argument, EmptyArgumentReason::NotASourceFile, 0});
        }
    }
    return gathering;
}

}  // namespace torvex
