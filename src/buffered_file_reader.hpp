#pragma once
// An input file behind an 8192-byte buffer, shared by the Movala and Formeld readers.
//
// Every failure is an error value whose message names what was being read, the byte
// offset and the path. The file size is known once the file is open, so readers can
// refuse counts that the rest of the file cannot back before reserving anything.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "kadrun/result.hpp"

namespace torvex {

class BufferedFileReader {
public:
    static constexpr std::size_t buffer_size = 8192;

    // Opens a regular file read-only. Folders, FIFOs and devices are refused with an
    // error (and a FIFO is never waited on).
    static kadrun::Result<BufferedFileReader> open(std::string_view path);
    // Takes ownership of an open descriptor of a regular file (a memfd in the fuzzers)
    // and reads it from its first byte; `label` stands for the path in messages. The
    // descriptor is closed on failure too.
    static kadrun::Result<BufferedFileReader> from_descriptor(int descriptor, std::string label);

    BufferedFileReader(BufferedFileReader&& other) noexcept;
    BufferedFileReader& operator=(BufferedFileReader&& other) noexcept;
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;
    ~BufferedFileReader();

    const std::string& path() const noexcept { return path_; }
    std::uint64_t file_size() const noexcept { return file_size_; }
    // Bytes consumed (read or skipped) so far: the offset of the next byte.
    std::uint64_t offset() const noexcept { return offset_; }
    // Bytes between the offset and the end of the file as it was when opened.
    std::uint64_t remaining() const noexcept { return offset_ < file_size_ ? file_size_ - offset_ : 0; }

    // `what` names the field for the error message ("bone count", "vertex 12 normal").
    kadrun::Result<void> read_exact(std::span<std::byte> destination, std::string_view what);
    kadrun::Result<std::uint8_t> read_u8(std::string_view what);
    kadrun::Result<std::uint16_t> read_u16(std::string_view what);
    kadrun::Result<std::uint32_t> read_u32(std::string_view what);
    kadrun::Result<std::uint64_t> read_u64(std::string_view what);
    kadrun::Result<float> read_f32(std::string_view what);
    // A sized index: 1 byte when `count` < 256, 2 when < 65536, else 4; widened to u32.
    kadrun::Result<std::uint32_t> read_sized(std::uint64_t count, std::string_view what);
    // Bytes up to a zero byte (consumed, not kept); must be valid UTF-8.
    kadrun::Result<std::string> read_cstring(std::string_view what);
    // Moves `n` bytes forward without reading them. Past the end is not an error here;
    // the next read fails.
    kadrun::Result<void> skip(std::uint64_t n, std::string_view what);

    // Fails unless `count` items of at least `min_item_bytes` each fit in the remaining
    // bytes. Call it before reserving room for `count` items.
    kadrun::Result<void> check_count(std::uint64_t count, std::uint64_t min_item_bytes,
                                     std::string_view what) const;

    // An error of `kind` that says what was being read, at which offset, in which file.
    kadrun::Error error(kadrun::ErrorKind kind, std::string_view what,
                        std::string_view detail = {}) const;
    // The same for a field that began at byte `at`.
    kadrun::Error error_at(kadrun::ErrorKind kind, std::uint64_t at, std::string_view what,
                           std::string_view detail = {}) const;

private:
    BufferedFileReader(int descriptor, std::string path, std::uint64_t file_size);
    kadrun::Result<std::size_t> refill(std::string_view what);
    // Refills the empty buffer; errors name `field_start`, where the field began.
    kadrun::Result<std::size_t> refill_for(std::uint64_t field_start, std::string_view what);
    // One read(2) of up to `size` bytes, repeated on EINTR; 0 bytes is an error.
    kadrun::Result<std::size_t> read_some(std::byte* destination, std::size_t size,
                                          std::uint64_t field_start, std::string_view what);
    template <class T>
    kadrun::Result<T> read_le(std::string_view what);

    int descriptor_ = -1;
    std::string path_;
    std::uint64_t file_size_ = 0;
    std::uint64_t offset_ = 0;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t position_ = 0;  // next unread byte in the buffer
    std::size_t filled_ = 0;    // valid bytes in the buffer
};

// The width in bytes of a sized index for `count`.
constexpr std::size_t sized_index_width(std::uint64_t count) noexcept {
    return count < 256 ? 1 : count < 65536 ? 2 : 4;
}

}  // namespace torvex
