#pragma once
// A fresh folder under the system's temporary folder for one test, removed with
// everything in it afterwards (folder permissions a test took away are given back
// first, so nothing is left behind), with helpers to put files into it and read them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace torvex::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvex-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
            return;
        }
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        namespace fs = std::filesystem;
        if (path_.empty()) return;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }

    // The folder itself; empty if it could not be made.
    const std::filesystem::path& path() const { return path_; }
    // The path of `relative` inside the folder (nothing is created).
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }
    std::string file(std::string_view relative) const { return (path_ / relative).string(); }

    // Writes `bytes` (or `text`) to `relative`, making its parent folders; returns its path.
    std::string write(std::string_view relative, std::span<const std::byte> bytes) const {
        return write_chars(relative, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::string write_text(std::string_view relative, std::string_view text = {}) const {
        return write_chars(relative, text.data(), text.size());
    }

    // Makes the folder `relative` (and its parents); returns its path.
    std::string folder(std::string_view relative) const {
        const std::string full = file(relative);
        std::error_code error;
        std::filesystem::create_directories(full, error);
        EXPECT_FALSE(error) << "cannot make " << full << ": " << error.message();
        return full;
    }

    // Makes `relative` a symbolic link to `target`; returns its path.
    std::string symlink(const std::filesystem::path& target, std::string_view relative) const {
        const std::string full = file(relative);
        EXPECT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full;
        return full;
    }

    // Names of the entries of the folder (or of `sub` inside it), sorted; empty if it
    // cannot be listed.
    std::vector<std::string> entries(std::string_view sub = {}) const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? path_ : path_ / sub, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string write_chars(std::string_view relative, const char* data, std::size_t size) const {
        const std::string target = file(relative);
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ignored);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(data, static_cast<std::streamsize>(size));
        EXPECT_TRUE(out.good()) << "cannot write " << target;
        return target;
    }

    std::filesystem::path path_;
};

// The whole content of the file at `path`, as bytes.
inline std::vector<std::byte> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

}  // namespace torvex::testing
