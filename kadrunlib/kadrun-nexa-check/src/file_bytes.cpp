/*
 * Reads a whole file into memory with POSIX open and read, appending 64 KiB chunks until read
 * returns 0. A failed open or read becomes an Io error that holds the path and the strerror text.
 */
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check {
namespace {

kadrun::Error io_error(const std::string& path, int error_number) {
    return kadrun::make_error(kadrun::ErrorKind::Io, path + ": " + std::strerror(error_number));
}

}  // namespace

kadrun::Result<std::vector<std::byte>> read_file_bytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return io_error(path, errno);

    std::vector<std::byte> bytes;
    std::byte chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried. Otherwise errno is saved before close,
            // because close may overwrite it.
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            return io_error(path, error_number);
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace kadrun::nexa_check
