#pragma once
// Where a BufferedFileReader gets its bytes: an open file, or a span of memory.
//
// A source only moves bytes and reports the system's error code; the reader above it
// repeats interrupted reads and turns failures into error values that name the field,
// the byte offset and the file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace torvex {

// What one read delivered: `bytes` > 0, or 0 at the end of the source, or a `failure`
// (std::errc::interrupted asks the caller to try again).
struct SourceRead {
    std::size_t bytes = 0;
    std::error_code failure;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The size of the source when it was opened.
    virtual std::uint64_t size() const noexcept = 0;
    // One read of up to `destination.size()` bytes at the current position.
    virtual SourceRead read_some(std::span<std::byte> destination) noexcept = 0;
    // Moves the position `distance` bytes forward; moving past the end is allowed.
    virtual std::error_code skip(std::uint64_t distance) noexcept = 0;
};

// An open regular file, read with read(2) and skipped with lseek(2). Owns the
// descriptor and closes it.
class FileSource final : public ByteSource {
public:
    FileSource(int descriptor, std::uint64_t size) noexcept : descriptor_(descriptor), size_(size) {}
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    std::uint64_t size() const noexcept override { return size_; }
    SourceRead read_some(std::span<std::byte> destination) noexcept override;
    std::error_code skip(std::uint64_t distance) noexcept override;

private:
    int descriptor_;
    std::uint64_t size_;
};

// Bytes in memory that the caller keeps alive while the source is read.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) noexcept : bytes_(bytes) {}

    std::uint64_t size() const noexcept override { return bytes_.size(); }
    SourceRead read_some(std::span<std::byte> destination) noexcept override;
    std::error_code skip(std::uint64_t distance) noexcept override;

private:
    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;  // never beyond bytes_.size()
};

}  // namespace torvex
