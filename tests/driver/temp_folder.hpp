/*
 * Makes a uniquely named folder under /tmp with mkdtemp and removes it and its contents on
 * destruction. Before removal it adds owner permissions back to the folder and to every subfolder
 * it can reach. The helpers join a relative path onto the folder and create files, folders or
 * symbolic links there, each returning the full path.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/torvex_driver_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        path_ = made != nullptr ? made : "";
    }
    ~TempFolder() {
        std::error_code ignored;
        // Restore permissions a test may have taken away, so removal succeeds.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        // The error_code overloads keep the destructor from throwing. Symlinked folders are
        // skipped so no permissions change outside the tree.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored))
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        // remove_all can only succeed once every folder is writable and searchable again.
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Creates a file (and its parent folders) holding `content`; returns its path.
    std::string file(const std::string& relative, const std::string& content = "") const {
        const std::string full = *this / relative;
        // create_directories makes any missing parent folders. The ofstream then creates the file
        // or truncates an existing one.
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }
    std::string folder(const std::string& relative) const {
        const std::string full = *this / relative;
        std::filesystem::create_directories(full);
        return full;
    }
    std::string symlink(const std::string& target, const std::string& relative) const {
        const std::string full = *this / relative;
        // The target is stored as given, so a relative target resolves from the link's own folder,
        // not from path_.
        EXPECT_EQ(::symlink(target.c_str(), full.c_str()), 0) << full;
        return full;
    }

private:
    std::string path_;
};
