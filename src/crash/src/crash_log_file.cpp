/*
 * Opens the crash folder once by descriptor. Later writes go through that descriptor with raw
 * system calls only.
 */
#include "crash_log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace torvex {

int open_crash_folder(const char* folder_path) noexcept {
    const int folder = ::open(folder_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    struct stat status {};
    // Both a failed stat and a folder owned by another user end with -1, which turns every later
    // write into a no-op.
    if (::fstat(folder, &status) != 0 || status.st_uid != ::geteuid()) {
        ::close(folder);
        return -1;
    }
    return folder;
}

void write_crash_file(int folder, const char* name, std::span<const char> bytes) noexcept {
    if (folder < 0) return;
    const int descriptor = ::openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) return;
    std::span<const char> left = bytes;
    while (!left.empty()) {
        const ssize_t written = ::write(descriptor, left.data(), left.size());
        // An interrupted write is retried. Any other error, or a write of zero bytes, stops the
        // loop and leaves a partial log.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        // A short write continues from the first unwritten byte.
        left = left.subspan(static_cast<std::size_t>(written));
    }
    ::close(descriptor);
}

}  // namespace torvex
