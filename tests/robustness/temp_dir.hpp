/*
 * TempDir builds its folder name by letting mkdtemp replace the trailing six Xs of a pattern under
 * temp_directory_path, then hands out paths inside it, writes binary files there and lists
 * entries. Copying is deleted, so exactly one object removes each folder. Cleanup walks the tree
 * first, adding owner permissions to each real subfolder, and only then calls remove_all; every
 * filesystem error along the way is swallowed.
 */
#pragma once
// A fresh folder under the system's temporary folder for one test, removed with
// everything in it afterwards (permissions restored first, so nothing is left behind).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace torvex::robustness {

class TempDir {
public:
    TempDir() {
        // mkdtemp rewrites the six Xs in place, so the pattern must be a mutable string; on
        // success it holds the created folder's name.
        std::string pattern = (std::filesystem::temp_directory_path() / "torvex-robustness-XXXXXX").string();
        // A failure marks the test failed but does not stop construction; path_ then holds the
        // unreplaced pattern.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // The iterator yields a folder before descending into it, so the permissions added here
        // are in place when it enters that folder.
        for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored)) {
            // Symlinks are skipped because fs::permissions follows them and would change targets
            // outside the folder.
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        // The root is not among the iterator's entries, so it gets its permissions separately.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // An existing file is truncated; the path is returned even when the write failed.
    std::string write(const std::string& name, std::span<const std::byte> bytes) const {
        const std::string target = file(name);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << target;
        return target;
    }

    // Names of the entries of the folder (or of `sub` inside it), sorted.
    std::vector<std::string> entries(const std::string& sub = {}) const {
        std::vector<std::string> names;
        std::error_code error;
        // With an error_code, a missing or unreadable folder gives the end iterator, so the result
        // is just empty.
        for (const auto& entry : std::filesystem::directory_iterator(sub.empty() ? path_ : path_ / sub, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

}  // namespace torvex::robustness
