/*
 * Implements MemoryFile over a close-on-exec memfd whose /proc/self/fd path is recorded at
 * construction. assign empties the file and then writes at explicit offsets with pwrite, so the
 * descriptor's own position is never used. A failing system call prints errno's text and aborts.
 */
#include "memory_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace torvex::fuzz {
namespace {

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "memory file: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

}  // namespace

MemoryFile::MemoryFile(const char* name) : descriptor_(::memfd_create(name, MFD_CLOEXEC)) {
    if (descriptor_ == -1) die("memfd_create failed");
    path_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() { ::close(descriptor_); }

void MemoryFile::assign(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(descriptor_, 0) != 0) die("ftruncate failed");
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::pwrite(descriptor_, data + written, size - written,
                                   static_cast<off_t>(written));
        // An interrupted write is retried; any other result of zero or below aborts, because a
        // zero-byte write would otherwise loop forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) die("pwrite failed");
        written += static_cast<std::size_t>(n);
    }
}

}  // namespace torvex::fuzz
