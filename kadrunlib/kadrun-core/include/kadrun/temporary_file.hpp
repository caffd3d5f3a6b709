#pragma once
// A new, uniquely named file beside a target path, to be renamed over the target once
// it is complete. Until then, an interrupt of the process removes it (see
// interrupt_removal.hpp), and so does the end of its owner's scope.

#include <string>
#include <string_view>

#include "kadrun/result.hpp"

namespace kadrun {

class TemporaryFile {
public:
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Removes the file unless it has been renamed or removed already.
    ~TemporaryFile();

    // Open for writing; whoever writes the file closes it.
    int descriptor() const noexcept { return descriptor_; }
    const std::string& path() const noexcept { return path_; }

    // Renames the file over `target`. On failure the file is removed and the error
    // returned.
    Result<void> rename_over(std::string_view target);
    void remove() noexcept;

private:
    friend Result<TemporaryFile> create_temporary_beside(std::string_view target);
    TemporaryFile(int descriptor, std::string path, int interrupt_slot) noexcept;
    void forget() noexcept;

    int descriptor_ = -1;
    std::string path_;
    int interrupt_slot_ = -1;
    bool pending_ = false;  // the file is still there under `path_`
};

// Creates ".<name>.tmp-<pid>-<counter>" in the folder of `target` with O_EXCL and mode
// 0666 (reduced by the umask), trying further counters while the name is taken.
Result<TemporaryFile> create_temporary_beside(std::string_view target);

}  // namespace kadrun
