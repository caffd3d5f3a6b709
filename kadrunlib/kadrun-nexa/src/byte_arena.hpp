#pragma once
// A growing store of bytes that are never moved or freed before the whole store is:
// names and values of a Nexa tree. Small requests are carved one after another from
// chunks; a large request gets a chunk of its own, mapped in before it is filled.

#include <cstddef>
#include <memory>
#include <vector>

namespace kadrun::nexa_detail {

class ByteArena {
public:
    // `size` contiguous bytes, not initialised. They stay where they are until the
    // arena is destroyed.
    std::byte* allocate(std::size_t size);

    // Extends the most recent small allocation, which ends at `end`, by `size` bytes in
    // place if it is the last one made and its chunk has room.
    bool extend(const std::byte* end, std::size_t size) noexcept;

    // Bytes taken from the system, for measuring.
    std::size_t bytes_held() const noexcept { return held_; }

private:
    std::byte* new_chunk(std::size_t size);

    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* tip_ = nullptr;  // the next free byte of the current chunk
    std::byte* end_ = nullptr;  // the end of the current chunk
    std::size_t next_chunk_size_ = 16 * 1024;
    std::size_t held_ = 0;
};

}  // namespace kadrun::nexa_detail
