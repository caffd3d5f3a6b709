#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "kadrun/check.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/os_error.hpp"

namespace kadrun {
// Writes `bytes`, continuing after partial writes and repeating calls interrupted by a
// signal. `written` counts the bytes that reached the file, also when the loop ends in an
// error.
Result<void> BufferedFileWriter::write_loop(std::span<const std::byte> bytes, std::size_t& written,
                                            const char* zero_write_message) const {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t result = write_call_(descriptor_, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) continue;
            return os_error("failed to write", errno);
        }
        if (result == 0) return make_error(ErrorKind::Io, zero_write_message);
        written += static_cast<std::size_t>(result);
    }
    return success();
}

BufferedFileWriter::BufferedFileWriter(int descriptor, WriteCall write_call)
    : descriptor_(descriptor), write_call_(write_call != nullptr ? write_call : ::write),
      buffer_(new std::byte[capacity]) {}

BufferedFileWriter::~BufferedFileWriter() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

Result<void> BufferedFileWriter::write_all(std::span<const std::byte> bytes) {
    KADRUN_CHECK(descriptor_ >= 0 && buffer_, "write to a closed BufferedFileWriter");
    // A piece of a whole buffer or more is not copied into it, also when it would just fit.
    if (bytes.size() < capacity && bytes.size() <= capacity - held_) {
        if (!bytes.empty()) std::memcpy(buffer_.get() + held_, bytes.data(), bytes.size());
        held_ += bytes.size();
        return success();
    }
    KADRUN_TRY(flush());
    if (bytes.size() < capacity) {
        std::memcpy(buffer_.get(), bytes.data(), bytes.size());
        held_ = bytes.size();
        return success();
    }
    std::size_t written = 0;
    return write_loop(bytes, written, "failed to write whole buffer");
}

Result<void> BufferedFileWriter::flush() {
    KADRUN_CHECK(descriptor_ >= 0 && buffer_, "flush of a closed BufferedFileWriter");
    std::size_t written = 0;
    auto result =
        write_loop(std::span<const std::byte>(buffer_.get(), held_), written, "failed to write the buffered data");
    // Whatever reached the file leaves the buffer; the rest moves to its front.
    if (written > 0) {
        std::memmove(buffer_.get(), buffer_.get() + written, held_ - written);
        held_ -= written;
    }
    return result;
}

Result<void> BufferedFileWriter::close() {
    KADRUN_CHECK(descriptor_ >= 0, "close of a closed BufferedFileWriter");
    auto flushed = flush();
    buffer_.reset();
    held_ = 0;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // Not repeated on EINTR: Linux releases the descriptor even then.
    const bool closed = ::close(descriptor) == 0;
    const int close_errno = errno;
    if (!flushed) return flushed;
    if (!closed) return os_error("failed to close", close_errno);
    return success();
}

}  // namespace kadrun
