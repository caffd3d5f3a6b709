/*
 * Makes a uniquely named folder with mkdtemp, puts files, folders and links into it, lists it, and
 * deletes it with all its contents on destruction. Every path comes from file(relative), so each
 * helper works under path_. Failures throw std::runtime_error through fail with the operation and
 * the system's reason, except in the destructor, which ignores errors, and in entries, which
 * returns an empty list. read_file and read_text_file read whole files and are not tied to a
 * folder.
 */
#include "temp_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace torvex::testing {
namespace {

namespace fs = std::filesystem;

// The message reads "what: detail".
[[noreturn]] void fail(const std::string& what, const std::string& detail) {
    throw std::runtime_error(what + ": " + detail);
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the real path of the
    // folder it made.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a temporary folder " + pattern, std::strerror(errno));
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Owner permissions go back on the root first so the walk can open it; each subfolder gets
    // them when it is visited, before increment descends into it, and remove_all can then delete
    // what a test locked.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Linked folders are skipped so no permission outside this folder is changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

std::string TempFolder::write(std::string_view relative, std::span<const std::byte> bytes) const {
    return write_chars(relative, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string TempFolder::write_text(std::string_view relative, std::string_view text) const {
    return write_chars(relative, text.data(), text.size());
}

std::string TempFolder::folder(std::string_view relative) const {
    const std::string full = file(relative);
    std::error_code error;
    fs::create_directories(full, error);
    if (error) fail("cannot make " + full, error.message());
    return full;
}

std::string TempFolder::symlink(const fs::path& target, std::string_view relative) const {
    const std::string full = file(relative);
    if (::symlink(target.c_str(), full.c_str()) != 0) fail("cannot make the link " + full, std::strerror(errno));
    return full;
}

std::vector<std::string> TempFolder::entries(std::string_view sub) const {
    std::vector<std::string> names;
    std::error_code error;
    // An unlistable folder sets error and ends the loop at once, leaving names empty.
    for (const auto& entry : fs::directory_iterator(sub.empty() ? path_ : path_ / sub, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void TempFolder::clear() const {
    for (const std::string& name : entries()) {
        const std::string entry = file(name);
        // Only top-level entries are unlinked; unlink fails on a folder, so a subfolder throws
        // with its path.
        if (::unlink(entry.c_str()) != 0) fail("cannot empty the temporary folder", entry);
    }
}

std::string TempFolder::write_chars(std::string_view relative, const char* data, std::size_t size) const {
    const std::string target = file(relative);
    std::error_code ignored;
    // Errors here are ignored; a missing parent makes the stream fail below, and that is reported
    // instead.
    fs::create_directories(fs::path(target).parent_path(), ignored);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    if (!out.good()) fail("cannot write " + target, std::strerror(errno));
    return target;
}

std::vector<std::byte> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) fail("cannot open " + path.string(), std::strerror(errno));
    // istreambuf_iterator reads every byte, with no text-mode translation or whitespace skipping.
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    // An empty file leaves both vectors without storage; memcpy must not see their null data.
    if (!chars.empty()) std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

std::string read_text_file(const fs::path& path) {
    const std::vector<std::byte> bytes = read_file(path);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace torvex::testing
