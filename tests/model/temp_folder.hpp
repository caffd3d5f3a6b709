/*
 * ModelTempFolder builds a path pattern under the system temp directory and lets mkdtemp create a
 * uniquely named folder from it. Files are named by joining onto that path, and write creates or
 * truncates them. The folder and everything in it are removed in the destructor, and the class
 * cannot be copied so that only one object removes it. read_file_bytes reads a whole file back as
 * bytes.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it
// when the test ends, with helpers to put files into it and read them back.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace torvex::testing {

class ModelTempFolder {
public:
    ModelTempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "torvex-model-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so pattern then holds the created
        // folder's name. On failure the test only records an error and goes on with the unchanged
        // pattern.
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
        path_ = pattern;
    }
    ModelTempFolder(const ModelTempFolder&) = delete;
    ModelTempFolder& operator=(const ModelTempFolder&) = delete;
    ~ModelTempFolder() {
        // The error_code form of remove_all keeps the destructor from throwing when removal fails.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, std::span<const std::byte> bytes) const {
        const std::string target = file(name);
        // trunc replaces an existing file's contents rather than appending to them.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << target;
        return target;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::byte> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    // istreambuf_iterator copies every byte unformatted, skipping no whitespace. A file that
    // cannot be opened yields an empty vector.
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::byte> bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

}  // namespace torvex::testing
