#pragma once
// A private folder under $TMPDIR (or /tmp) for one fuzzing process, emptied between
// inputs and removed when the process ends normally.

#include <string>
#include <vector>

namespace torvex::fuzz {

class ScratchFolder {
public:
    // Ends the process when the folder cannot be made.
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& path() const noexcept { return path_; }
    // The names in the folder, sorted; "." and ".." left out.
    std::vector<std::string> names() const;
    // Removes every entry (files only are expected; a folder left inside is a fault).
    void clear() const;

private:
    std::string path_;
};

}  // namespace torvex::fuzz
