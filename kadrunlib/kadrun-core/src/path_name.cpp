/*
 * Splits the last component of a slash-separated path, and that component's extension and stem,
 * without touching the file system.
 */
#include "kadrun/path_name.hpp"

namespace kadrun {

std::optional<std::string_view> path_file_name(std::string_view path) noexcept {
    // Strips trailing slashes and trailing "/." pairs until neither is left; for example, "a/b/./"
    // becomes "a/b/.", then "a/b/", then "a/b", which gives the name "b".
    for (;;) {
        while (!path.empty() && path.back() == '/') path.remove_suffix(1);
        if (path.size() >= 2 && path.ends_with("/.")) {
            path.remove_suffix(1);
            continue;
        }
        break;
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return name;
}

std::optional<std::string_view> file_name_extension(std::string_view file_name) noexcept {
    // For "..", rfind would find a dot at index 1 and report an empty extension.
    if (file_name == "..") return std::nullopt;
    const auto dot = file_name.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".profile" has none.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return file_name.substr(dot + 1);
}

std::string_view file_name_stem(std::string_view file_name) noexcept {
    const auto extension = file_name_extension(file_name);
    if (!extension) return file_name;
    // Drops the extension and its dot; for example, "x.tar.gz" has the extension "gz" and the stem
    // "x.tar".
    return file_name.substr(0, file_name.size() - extension->size() - 1);
}

}  // namespace kadrun
