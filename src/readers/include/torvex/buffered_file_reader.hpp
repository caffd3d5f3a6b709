#pragma once
// An input file behind a 64 KiB buffer, shared by the Movala and Formeld readers.
//
// The bytes come from a ByteSource: the file itself, or memory for tests, fuzzers and
// tools. Every failure is an error value whose message names what was being read and
// why, with the path and the byte offset in the error's own fields. The size is known once the source is open, so readers can
// refuse counts that the rest of the file cannot back before reserving anything.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kadrun/little_endian.hpp"
#include "kadrun/result.hpp"
#include "torvex/byte_source.hpp"
#include "torvex/field_name.hpp"

namespace torvex {

class BufferedFileReader {
public:
    // Large enough that a read call (several microseconds on a virtual machine) brings in
    // thousands of small fields, and that most small meshes lie in the buffer whole.
    static constexpr std::size_t buffer_size = 64 * 1024;

    // Opens a regular file read-only. Folders, FIFOs and devices are refused with an
    // error (and a FIFO is never waited on).
    static kadrun::Result<BufferedFileReader> open(std::string_view path);
    // Reads `bytes`, which the caller keeps alive; `label` stands for the path in messages.
    static BufferedFileReader from_memory(std::span<const std::byte> bytes, std::string label);
    // Reads `source` from its current position, taken as byte 0.
    BufferedFileReader(std::unique_ptr<ByteSource> source, std::string label);

    BufferedFileReader(BufferedFileReader&& other) noexcept = default;
    BufferedFileReader& operator=(BufferedFileReader&& other) noexcept = default;
    BufferedFileReader(const BufferedFileReader&) = delete;
    BufferedFileReader& operator=(const BufferedFileReader&) = delete;
    ~BufferedFileReader() = default;

    const std::string& path() const noexcept { return path_; }
    std::uint64_t file_size() const noexcept { return file_size_; }
    // Bytes consumed (read or skipped) so far: the offset of the next byte.
    std::uint64_t offset() const noexcept { return offset_; }
    // Bytes between the offset and the end of the file as it was when opened.
    std::uint64_t remaining() const noexcept { return offset_ < file_size_ ? file_size_ - offset_ : 0; }

    // `what` names the field for the error message ("bone count", "vertex 12 normal").
    kadrun::Result<void> read_exact(std::span<std::byte> destination, const FieldName& what);
    kadrun::Result<std::uint8_t> read_u8(const FieldName& what);
    kadrun::Result<std::uint16_t> read_u16(const FieldName& what);
    kadrun::Result<std::uint32_t> read_u32(const FieldName& what);
    kadrun::Result<std::uint64_t> read_u64(const FieldName& what);
    kadrun::Result<float> read_f32(const FieldName& what);
    // A sized index: 1 byte when `count` < 256, 2 when < 65536, else 4; widened to u32.
    kadrun::Result<std::uint32_t> read_sized(std::uint64_t count, const FieldName& what);
    // Bytes up to a zero byte (consumed, not kept); must be valid UTF-8.
    kadrun::Result<std::string> read_cstring(const FieldName& what);
    // `count` strings in a row, named `item` and their index in messages ("bone name 3").
    // Each takes at least `min_item_bytes` of the file (its zero byte and whatever
    // follows for it later); a count the remaining bytes cannot back is refused as
    // check_count refuses it, under `what`, before room is reserved.
    kadrun::Result<std::vector<std::string>> read_cstrings(std::uint64_t count, std::uint64_t min_item_bytes,
                                                           const FieldName& what, std::string_view item);
    // Moves `n` bytes forward without reading them. Past the end is not an error here;
    // the next read fails.
    kadrun::Result<void> skip(std::uint64_t n, const FieldName& what);

    // The next `size` bytes, consumed, when the buffer already holds them all; they stay
    // valid until the next read, skip or probe. Null when the buffer holds fewer: then
    // nothing is read from the source and nothing is consumed, so the caller can read
    // the same bytes field by field instead. Lets a reader decode a run of fixed-size
    // fields in one step.
    const std::byte* take_buffered(std::size_t size) noexcept {
        if (filled_ - position_ < size) return nullptr;
        const std::byte* bytes = buffer_.get() + position_;
        position_ += size;
        offset_ += size;
        return bytes;
    }

    // The next string, when the buffer holds the whole of it with its zero byte and it is
    // valid UTF-8: consumed, and valid until the next read, skip or probe. Otherwise
    // nothing is consumed, and read_cstring reads it and says what is wrong.
    std::optional<std::string_view> take_buffered_cstring() noexcept;

    // Probes for the optional blend-shape block that may end a file of either format:
    // true when the next 8 bytes are its signature. The end of the file, or any other
    // bytes, is a file without the block (false); any other read failure stays an error,
    // so that a failing disk cannot pass for a file without the block.
    kadrun::Result<bool> probe_blend_block();

    // Reads `count` records of `record_size` bytes in chunks of about 64 KiB and calls
    // decode(record bytes, record index, record offset in the file) for each. `decode`
    // may return a Result<void>, whose error ends the reading; it must not read from this
    // reader. A chunk that the buffer holds whole is decoded where it lies. Call
    // check_count first.
    template <class Decode>
    kadrun::Result<void> read_records(std::uint64_t count, std::size_t record_size, const FieldName& what,
                                      Decode&& decode);

    // Fails unless `count` items of at least `min_item_bytes` each fit in the remaining
    // bytes. Call it before reserving room for `count` items.
    kadrun::Result<void> check_count(std::uint64_t count, std::uint64_t min_item_bytes,
                                     const FieldName& what) const;

    // An error of `kind` in this file at the current offset: `detail` (or the kind's
    // own words) says why, `what` names the field ("... while reading bone name 3").
    kadrun::Error error(kadrun::ErrorKind kind, const FieldName& what,
                        std::string_view detail = {}) const;
    // The same for a field that began at byte `at`.
    kadrun::Error error_at(kadrun::ErrorKind kind, std::uint64_t at, const FieldName& what,
                           std::string_view detail = {}) const;

private:
    // Large enough to make per-record work a copy, small enough to keep the scratch modest.
    static constexpr std::size_t record_chunk_bytes = 64 * 1024;

    kadrun::Result<std::size_t> refill(const FieldName& what);
    // Refills the empty buffer; errors name `field_start`, where the field began.
    kadrun::Result<std::size_t> refill_for(std::uint64_t field_start, const FieldName& what);
    // One read of up to `size` bytes, repeated when interrupted; 0 bytes is an error.
    kadrun::Result<std::size_t> read_some(std::byte* destination, std::size_t size,
                                          std::uint64_t field_start, const FieldName& what);
    template <class T>
    kadrun::Result<T> read_le(const FieldName& what);

    std::unique_ptr<ByteSource> source_;
    std::string path_;
    std::uint64_t file_size_ = 0;
    std::uint64_t offset_ = 0;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t position_ = 0;  // next unread byte in the buffer
    std::size_t filled_ = 0;    // valid bytes in the buffer
    std::vector<std::byte> records_;  // one chunk of read_records
};

// The width in bytes of a sized index for `count`.
constexpr std::size_t sized_index_width(std::uint64_t count) noexcept {
    return count < 256 ? 1 : count < 65536 ? 2 : 4;
}

// Decodes a sized index of `width` bytes (1, 2 or 4) from a record, widened to u32.
inline std::uint32_t load_sized(const std::byte* bytes, std::size_t width) noexcept {
    switch (width) {
        case 1: return kadrun::load_le<std::uint8_t>(bytes);
        case 2: return kadrun::load_le<std::uint16_t>(bytes);
        default: return kadrun::load_le<std::uint32_t>(bytes);
    }
}

template <class Decode>
kadrun::Result<void> BufferedFileReader::read_records(std::uint64_t count, std::size_t record_size,
                                                      const FieldName& what, Decode&& decode) {
    const std::size_t records_per_chunk = std::max<std::size_t>(1, record_chunk_bytes / record_size);
    std::uint64_t index = 0;
    while (index < count) {
        const std::size_t records = static_cast<std::size_t>(std::min<std::uint64_t>(count - index, records_per_chunk));
        const std::uint64_t chunk_offset = offset_;
        const std::byte* chunk = take_buffered(records * record_size);
        if (chunk == nullptr) {
            records_.resize(records * record_size);
            KADRUN_TRY(read_exact(records_, what));
            chunk = records_.data();
        }
        for (std::size_t i = 0; i < records; ++i, ++index) {
            const std::byte* record = chunk + i * record_size;
            const std::uint64_t record_offset = chunk_offset + i * record_size;
            if constexpr (std::is_void_v<std::invoke_result_t<Decode&, const std::byte*, std::uint64_t, std::uint64_t>>)
                decode(record, index, record_offset);
            else
                KADRUN_TRY(decode(record, index, record_offset));
        }
    }
    return kadrun::success();
}

}  // namespace torvex
