#pragma once
// Small helpers of the crash tests: whole-file reads and writes, the child environment,
// and the build's crash-log key.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex::crash_tests {

// The key the build scrambles crash logs with, from the same CMake setting as torvex and
// torvex-crashlog (the test target gets it as a compile definition).
inline constexpr std::string_view build_crash_log_key = TORVEX_CRASH_LOG_KEY;

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// XOR with the key from key byte 0 at the first byte; its own inverse.
inline std::string xor_with_build_key(std::string bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ build_crash_log_key[i % build_crash_log_key.size()]);
    return bytes;
}

// A child environment made of `entries` plus the sanitizer settings of this process, so
// sanitizer builds behave the same in the child.
inline std::vector<std::string> child_environment(std::vector<std::string> entries) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) entries.push_back(std::string(name) + "=" + value);
    return entries;
}

}  // namespace torvex::crash_tests
