#include "collect_inputs.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "kadrun/console.hpp"
#include "kadrun/path_name.hpp"
#include "quoted_path.hpp"
#include "routes.hpp"

namespace torvex {
namespace {

void report_unlistable_folder(std::string_view folder) {
    kadrun::console_print("Error", {{"Failed to scan directory for assets: " + quote_path(folder),
                                     kadrun::ConsoleColor::Orange}});
}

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

std::vector<std::string> collect_inputs(std::span<const std::string> path_arguments,
                                        const OpenDirectory& open_directory) {
    std::vector<std::string> folders;
    for (const std::string& argument : path_arguments)
        if (is_folder(argument)) folders.push_back(argument);

    std::vector<std::string> candidates(path_arguments.begin(), path_arguments.end());
    for (const std::string& folder : folders) {
        DIR* listing = open_directory(folder.c_str());
        if (listing == nullptr) {
            report_unlistable_folder(folder);
            continue;
        }
        std::vector<std::string> findings = scan_folder(listing, folder);
        ::closedir(listing);
        for (std::string& found : findings) candidates.push_back(std::move(found));
    }

    std::vector<std::string> source_files;
    for (std::string& candidate : candidates)
        if (is_source_file(candidate)) source_files.push_back(std::move(candidate));
    return source_files;
}

}  // namespace torvex
