#include "whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kadrun/prefault.hpp"

namespace kadrun::nexa_render {

kadrun::Result<FileBytes> read_whole_file(const std::string& path) {
    const auto failed = [&path](int error_number) {
        return kadrun::make_error(kadrun::ErrorKind::Io, path + ": " + std::strerror(error_number));
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error_number = errno;
        ::close(fd);
        return failed(error_number);
    }
    // The length is a first guess only: the file may change while it is read, and a
    // folder or device reports none. The buffer grows if more comes.
    FileBytes bytes;
    std::size_t filled = 0;
    std::size_t room = S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    for (;;) {
        if (bytes.size() < filled + 1) {
            bytes.resize(filled + room);
            kadrun::prefault_for_write(bytes.data() + filled, bytes.size() - filled);
            room = bytes.size();
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error_number = errno;
            ::close(fd);
            return failed(error_number);
        }
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

}  // namespace kadrun::nexa_render
