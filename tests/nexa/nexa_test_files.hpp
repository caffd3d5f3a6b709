/*
 * Writes a string to a file unchanged and turns a string into a byte vector, for tests that feed
 * or compare raw bytes.
 */
#pragma once
// Small file helpers of the nexa tests.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace nexa_test {

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::byte> as_bytes(const std::string& text) {
    std::vector<std::byte> bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
    return bytes;
}

}  // namespace nexa_test
