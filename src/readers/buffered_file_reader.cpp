/*
 * Reads a file or a memory block through one fixed-size buffer, keeping offset_ as the file offset
 * of the next byte not yet consumed. Every read path either takes bytes already in the buffer or
 * refills it from the ByteSource. A refill happens only once the buffer is drained. Failures
 * become kadrun errors that carry the path and the offset where the field began. Views returned by
 * take_buffered_cstring point into the buffer and last only until the next refill.
 */
#include "torvex/buffered_file_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "kadrun/prefault.hpp"
#include "kadrun/utf8.hpp"

namespace torvex {
namespace {

std::string system_message(int code) { return std::error_code(code, std::generic_category()).message(); }

// A failure of the file as a whole (opening it, querying it): no byte offset.
kadrun::Error path_error(std::string_view path, std::string detail) {
    return kadrun::in_file(kadrun::make_error(kadrun::ErrorKind::Io, std::move(detail)), path);
}

// Checks that `descriptor` is a regular file and makes it blocking; closes it on failure.
kadrun::Result<std::uint64_t> prepare_descriptor(int descriptor, std::string_view path) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int code = errno;
        ::close(descriptor);
        return path_error(path, "cannot query the file: " + system_message(code));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return path_error(path, S_ISDIR(status.st_mode) ? "cannot read a folder as a source file"
                                                        : "not a regular file");
    }
    // Opened without blocking so that a FIFO could not stall the open; reads of a
    // regular file should behave normally from here on.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const int code = errno;
        ::close(descriptor);
        return path_error(path, "cannot set the file to blocking reads: " + system_message(code));
    }
    // The size is read once, at open time; the reader does not look at it again if the file grows
    // or shrinks later.
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

// source_ must be set up before file_size_ because file_size_ reads from it. The buffer is left
// uninitialised, which is fine because only bytes below filled_ are ever read.
BufferedFileReader::BufferedFileReader(std::unique_ptr<ByteSource> source, std::string label)
    : source_(std::move(source)),
      path_(std::move(label)),
      file_size_(source_->size()),
      buffer_(std::make_unique_for_overwrite<std::byte[]>(buffer_size)) {}

kadrun::Result<BufferedFileReader> BufferedFileReader::open(std::string_view path) {
    // c_str() would end the path at the first zero byte and open a different file, so such paths
    // are rejected before open is called.
    if (path.find('\0') != std::string_view::npos)
        return path_error(path, "cannot open: the path contains a zero byte");
    std::string owned(path);
    const int descriptor = ::open(owned.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor == -1) return path_error(path, "cannot open: " + system_message(errno));
    KADRUN_TRY_ASSIGN(const std::uint64_t size, prepare_descriptor(descriptor, path));
    return BufferedFileReader(std::make_unique<FileSource>(descriptor, size), std::move(owned));
}

BufferedFileReader BufferedFileReader::from_memory(std::span<const std::byte> bytes, std::string label) {
    return BufferedFileReader(std::make_unique<MemorySource>(bytes), std::move(label));
}

kadrun::Error BufferedFileReader::error(kadrun::ErrorKind kind, const FieldName& what,
                                        std::string_view detail) const {
    return error_at(kind, offset_, what, detail);
}

kadrun::Error BufferedFileReader::error_at(kadrun::ErrorKind kind, std::uint64_t at,
                                           const FieldName& what, std::string_view detail) const {
    // The one place where a reader's error is composed: why, then what was being read;
    // the file and the offset travel beside the text.
    std::string message(detail.empty() ? kadrun::to_string(kind) : detail);
    message += " while reading ";
    message += what.view();
    // Example: kind Io, detail "read failed: X", what "header" gives "read failed: X while reading
    // header". When detail is empty, the kind's own text is used instead.
    return kadrun::make_error_at(kind, path_, at, std::move(message));
}

kadrun::Result<std::size_t> BufferedFileReader::read_some(std::byte* destination, std::size_t size,
                                                          std::uint64_t field_start,
                                                          const FieldName& what) {
    for (;;) {
        // A read of zero bytes with no failure means the end of the source. An interrupted read
        // loops and tries again.
        const SourceRead got = source_->read_some({destination, size});
        if (got.bytes > 0) return got.bytes;
        // The error is reported at field_start, where the field began, not where the data ran out.
        if (!got.failure) return error_at(kadrun::ErrorKind::UnexpectedEof, field_start, what);
        if (got.failure != std::errc::interrupted)
            return error_at(kadrun::ErrorKind::Io, field_start, what, "read failed: " + got.failure.message());
    }
}

kadrun::Result<std::size_t> BufferedFileReader::refill(const FieldName& what) {
    return refill_for(offset_, what);
}

kadrun::Result<std::size_t> BufferedFileReader::refill_for(std::uint64_t field_start,
                                                           const FieldName& what) {
    KADRUN_CHECK(position_ == filled_, "the read buffer is refilled only when it is empty");
    // Both counters are reset before the read, so a failed read leaves the buffer empty and
    // consistent rather than holding stale bytes.
    position_ = 0;
    filled_ = 0;
    KADRUN_TRY_ASSIGN(filled_, read_some(buffer_.get(), buffer_size, field_start, what));
    return filled_;
}

kadrun::Result<void> BufferedFileReader::read_exact(std::span<std::byte> destination,
                                                    const FieldName& what) {
    const std::uint64_t field_start = offset_;
    std::byte* out = destination.data();
    std::size_t left = destination.size();
    // Buffered bytes are used first. A request of at least buffer_size bytes then goes straight to
    // the source. A smaller one refills the buffer and loops. If this fails partway, the
    // destination is partly written and offset_ has already moved past the bytes copied.
    while (left > 0) {
        const std::size_t buffered = filled_ - position_;
        if (buffered > 0) {
            const std::size_t take = std::min(buffered, left);
            std::memcpy(out, buffer_.get() + position_, take);
            position_ += take;
            offset_ += take;
            out += take;
            left -= take;
        } else if (left >= buffer_size) {
            // A large request gains nothing from the buffer: read it straight in.
            KADRUN_TRY_ASSIGN(const std::size_t got, read_some(out, left, field_start, what));
            offset_ += got;
            out += got;
            left -= got;
        } else {
            KADRUN_TRY(refill_for(field_start, what));
        }
    }
    return kadrun::success();
}

template <class T>
kadrun::Result<T> BufferedFileReader::read_le(const FieldName& what) {
    // Fast path: the whole value is buffered. Otherwise read_exact joins the pieces, for example
    // two buffered bytes of a u32 followed by two more after a refill.
    if (filled_ - position_ >= sizeof(T)) {
        const T value = kadrun::load_le<T>(buffer_.get() + position_);
        position_ += sizeof(T);
        offset_ += sizeof(T);
        return value;
    }
    std::byte bytes[sizeof(T)];
    KADRUN_TRY(read_exact(bytes, what));
    return kadrun::load_le<T>(bytes);
}

kadrun::Result<std::uint8_t> BufferedFileReader::read_u8(const FieldName& what) {
    return read_le<std::uint8_t>(what);
}
kadrun::Result<std::uint16_t> BufferedFileReader::read_u16(const FieldName& what) {
    return read_le<std::uint16_t>(what);
}
kadrun::Result<std::uint32_t> BufferedFileReader::read_u32(const FieldName& what) {
    return read_le<std::uint32_t>(what);
}
kadrun::Result<std::uint64_t> BufferedFileReader::read_u64(const FieldName& what) {
    return read_le<std::uint64_t>(what);
}
kadrun::Result<float> BufferedFileReader::read_f32(const FieldName& what) {
    return read_le<float>(what);
}

kadrun::Result<std::uint32_t> BufferedFileReader::read_sized(std::uint64_t count,
                                                              const FieldName& what) {
    // The field's width follows from `count` via sized_index_width: 1 reads one byte, 2 reads two,
    // and any other width reads four. The result is always widened to u32.
    switch (sized_index_width(count)) {
        case 1: {
            KADRUN_TRY_ASSIGN(const std::uint8_t value, read_u8(what));
            return std::uint32_t{value};
        }
        case 2: {
            KADRUN_TRY_ASSIGN(const std::uint16_t value, read_u16(what));
            return std::uint32_t{value};
        }
        default: return read_u32(what);
    }
}

kadrun::Result<std::string> BufferedFileReader::read_cstring(const FieldName& what) {
    const std::uint64_t field_start = offset_;
    std::string text;
    for (;;) {
        // The string may span several refills, so pieces are appended until a zero byte turns up.
        // That zero byte is consumed but not stored.
        if (position_ == filled_) KADRUN_TRY(refill_for(field_start, what));
        const auto* begin = reinterpret_cast<const char*>(buffer_.get() + position_);
        const std::size_t buffered = filled_ - position_;
        const auto* zero = static_cast<const char*>(std::memchr(begin, 0, buffered));
        const std::size_t length = zero ? static_cast<std::size_t>(zero - begin) : buffered;
        try {
            text.append(begin, length);
        } catch (const std::bad_alloc&) {
            return error_at(kadrun::ErrorKind::OutOfMemory, field_start, what,
                            "no memory for a string of " + std::to_string(text.size() + length) + " bytes");
        }
        const std::size_t consumed = zero ? length + 1 : length;
        position_ += consumed;
        offset_ += consumed;
        if (zero) break;
    }
    // UTF-8 is checked only once the whole string is in hand, because a character can be split
    // across two refills.
    if (!kadrun::is_valid_utf8(text))
        return error_at(kadrun::ErrorKind::InvalidData, field_start, what, "invalid UTF-8");
    return text;
}

// Never refills. The view points into buffer_ and must be copied before the next read. An invalid
// or unterminated string leaves the position unchanged, so read_cstring can re-read it and report
// the error.
std::optional<std::string_view> BufferedFileReader::take_buffered_cstring() noexcept {
    const auto* begin = reinterpret_cast<const char*>(buffer_.get() + position_);
    const auto* zero = static_cast<const char*>(std::memchr(begin, 0, filled_ - position_));
    if (zero == nullptr) return std::nullopt;
    const std::string_view text(begin, static_cast<std::size_t>(zero - begin));
    if (!kadrun::is_valid_utf8(text)) return std::nullopt;
    position_ += text.size() + 1;
    offset_ += text.size() + 1;
    return text;
}

kadrun::Result<std::vector<std::string>> BufferedFileReader::read_cstrings(std::uint64_t count,
                                                                           std::uint64_t min_item_bytes,
                                                                           const FieldName& what,
                                                                           std::string_view item) {
    // The count comes from the file, so it is checked against the bytes left before the vector is
    // sized for it.
    KADRUN_TRY(check_count(count, min_item_bytes, what));
    std::vector<std::string> strings;
    // Every entry is written at once: map the array in ahead rather than by a fault per page.
    kadrun::prepare_to_fill(strings, static_cast<std::size_t>(count));
    for (std::uint64_t index = 0; index < count; ++index) {
        if (const std::optional<std::string_view> text = take_buffered_cstring()) {
            strings.emplace_back(*text);
            continue;
        }
        // Only the slow path builds a FieldName, which carries the index, e.g. "name of bone" and
        // 3.
        KADRUN_TRY_ASSIGN(std::string text, read_cstring(FieldName(item, index)));
        strings.push_back(std::move(text));
    }
    return strings;
}

kadrun::Result<void> BufferedFileReader::skip(std::uint64_t n, const FieldName& what) {
    const std::size_t buffered = filled_ - position_;
    // The source has already been read up to filled_. A longer skip therefore drops the buffered
    // bytes and seeks only the rest: with 100 bytes buffered, skipping 150 seeks 50.
    if (n <= buffered) {
        position_ += static_cast<std::size_t>(n);
        offset_ += n;
        return kadrun::success();
    }
    const std::uint64_t distance = n - buffered;
    if (distance > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return error(kadrun::ErrorKind::LimitExceeded, what,
                     "cannot skip " + std::to_string(n) + " bytes");
    if (const std::error_code failure = source_->skip(distance))
        return error(kadrun::ErrorKind::Io, what, "seek failed: " + failure.message());
    position_ = 0;
    filled_ = 0;
    // offset_ may now lie beyond the end of a file; nothing fails until the next read finds no
    // data.
    offset_ += n;
    return kadrun::success();
}

kadrun::Result<bool> BufferedFileReader::probe_blend_block() {
    static constexpr std::string_view signature{"ZVBlend\n", 8};
    std::array<std::byte, signature.size()> bytes;
    // A source that ends before eight bytes, whether empty here or cut short, gives false. Any
    // other failure is returned as an error.
    if (auto probe = read_exact(bytes, "blend-shape signature"); !probe) {
        if (probe.error().kind == kadrun::ErrorKind::UnexpectedEof) return false;
        return std::move(probe).error();
    }
    return std::memcmp(bytes.data(), signature.data(), signature.size()) == 0;
}

kadrun::Result<void> BufferedFileReader::check_count(std::uint64_t count, std::uint64_t min_item_bytes,
                                                     const FieldName& what) const {
    // Dividing, rather than multiplying count by min_item_bytes, cannot overflow. With 10 bytes
    // remaining and min 3, 10/3 is 3, so a count of 3 passes and 4 fails. A minimum of 0 always
    // passes.
    if (min_item_bytes == 0 || count <= remaining() / min_item_bytes) return kadrun::success();
    return error(kadrun::ErrorKind::UnexpectedEof, what,
                 "a count of " + std::to_string(count) + " needs at least " +
                     std::to_string(min_item_bytes) + " bytes each, more than the " +
                     std::to_string(remaining()) + " bytes left");
}

}  // namespace torvex
