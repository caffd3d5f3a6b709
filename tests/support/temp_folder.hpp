#pragma once
// A fresh folder under the system's temporary folder (TMPDIR, else /tmp) for one test,
// fuzzing process or benchmark, removed with everything in it afterwards (folder
// permissions a test took away are given back first, so nothing is left behind), with
// helpers to put files into it and read them. Failures throw std::runtime_error: a test
// then fails with the message, a fuzzer or benchmark stops.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::testing {

class TempFolder {
public:
    // The folder is named `prefix` and six random characters.
    explicit TempFolder(std::string_view prefix = "torvex-test");
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    // The path of `relative` inside the folder (nothing is created).
    std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }
    std::string file(std::string_view relative) const { return (path_ / relative).string(); }

    // Writes `bytes` (or `text`) to `relative`, making its parent folders; returns its path.
    std::string write(std::string_view relative, std::span<const std::byte> bytes) const;
    std::string write_text(std::string_view relative, std::string_view text = {}) const;

    // Makes the folder `relative` (and its parents); returns its path.
    std::string folder(std::string_view relative) const;

    // Makes `relative` a symbolic link to `target`; returns its path.
    std::string symlink(const std::filesystem::path& target, std::string_view relative) const;

    // Names of the entries of the folder (or of `sub` inside it), sorted; empty if it
    // cannot be listed.
    std::vector<std::string> entries(std::string_view sub = {}) const;

    // Removes every file in the folder; a folder left inside is a fault and throws.
    void clear() const;

private:
    std::string write_chars(std::string_view relative, const char* data, std::size_t size) const;

    std::filesystem::path path_;
};

// The whole content of the file at `path`, as bytes or as text; throws when it cannot be read.
std::vector<std::byte> read_file(const std::filesystem::path& path);
std::string read_text_file(const std::filesystem::path& path);

}  // namespace torvex::testing
