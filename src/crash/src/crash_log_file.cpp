#include "crash_log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace torvex {

void write_crash_file(const char* path, std::span<const char> bytes) noexcept {
    const int descriptor = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) return;
    std::span<const char> left = bytes;
    while (!left.empty()) {
        const ssize_t written = ::write(descriptor, left.data(), left.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        left = left.subspan(static_cast<std::size_t>(written));
    }
    ::close(descriptor);
}

}  // namespace torvex
