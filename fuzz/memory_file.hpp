#pragma once
// An anonymous in-memory file (memfd) whose contents are replaced for every input, so
// the file-backed readers can be fed from memory through their ordinary open path:
// "/proc/self/fd/<n>" re-opens the memfd as a regular file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace torvex::fuzz {

class MemoryFile {
public:
    // Ends the process when the memfd cannot be made: without it nothing can be tested.
    explicit MemoryFile(const char* name);
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile();

    // Makes the file hold exactly these bytes.
    void assign(const std::uint8_t* data, std::size_t size);
    // A path that opens the file afresh, with its own read position.
    const std::string& path() const noexcept { return path_; }

private:
    int descriptor_ = -1;
    std::string path_;
};

}  // namespace torvex::fuzz
