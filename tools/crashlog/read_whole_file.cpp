/*
 * Opens path read-only and appends 8192-byte chunks to contents until read returns 0, retrying
 * calls interrupted by EINTR. contents is cleared only once the open succeeds, so a failed open
 * leaves it as it was.
 */
#include "read_whole_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool read_whole_file(const char* path, std::string& contents, std::string& reason) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        reason = std::strerror(errno);
        return false;
    }
    contents.clear();
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(descriptor, chunk, sizeof chunk);
        if (n > 0) {
            contents.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            reason = std::strerror(errno);
            ::close(descriptor);
            return false;
        }
    }
    ::close(descriptor);
    return true;
}
