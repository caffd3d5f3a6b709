#include "byte_arena.hpp"

#include <algorithm>

#include "kadrun/prefault.hpp"

namespace kadrun::nexa_detail {
namespace {

// Chunks grow from 16 KiB to this size; a request of a quarter of it or more gets a chunk
// of its own, so that no chunk is left mostly empty.
constexpr std::size_t largest_shared_chunk = 1024 * 1024;

}  // namespace

std::byte* ByteArena::new_chunk(std::size_t size) {
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
    held_ += size;
    return chunks_.back().get();
}

std::byte* ByteArena::allocate(std::size_t size) {
    if (size <= static_cast<std::size_t>(end_ - tip_)) {
        std::byte* at = tip_;
        tip_ += size;
        return at;
    }
    if (size >= largest_shared_chunk / 4) {
        // The caller fills it in full at once: map it in one call rather than by faults.
        std::byte* own = new_chunk(size);
        prefault_for_write(own, size);
        return own;
    }
    const std::size_t chunk = std::max(next_chunk_size_, size);
    next_chunk_size_ = std::min(next_chunk_size_ * 2, largest_shared_chunk);
    std::byte* at = new_chunk(chunk);
    // Chunks are filled from the start, all but the last one in full.
    prefault_for_write(at, chunk);
    tip_ = at + size;
    end_ = at + chunk;
    return at;
}

bool ByteArena::extend(const std::byte* end, std::size_t size) noexcept {
    if (end != tip_ || size > static_cast<std::size_t>(end_ - tip_)) return false;
    tip_ += size;
    return true;
}

}  // namespace kadrun::nexa_detail
