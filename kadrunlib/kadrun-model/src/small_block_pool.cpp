#include "kadrun/small_block_pool.hpp"

#include <algorithm>
#include <cstdint>

#include "kadrun/check.hpp"
#include "kadrun/prefault.hpp"

namespace kadrun {
namespace {

// Chunks double from the largest block up to this size: smaller than a huge page, so that a chunk
// carved from the heap is mapped with its neighbours rather than on its own.
constexpr std::size_t largest_chunk = 1024 * 1024;

}  // namespace

std::byte* SmallBlockPool::carve(std::size_t size, std::size_t alignment) {
    KADRUN_CHECK(size <= largest_block && alignment <= alignof(std::max_align_t),
                 "block too large for the small block pool");
    const auto misalignment = reinterpret_cast<std::uintptr_t>(tip_) % alignment;
    const std::size_t padding = misalignment == 0 ? 0 : alignment - misalignment;
    std::byte* at = tip_ + padding;
    if (tip_ == nullptr || padding + size > static_cast<std::size_t>(end_ - tip_)) {
        const std::size_t chunk = next_chunk_size_;
        next_chunk_size_ = std::min(2 * next_chunk_size_, largest_chunk);
        chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunk));
        // Chunks are filled from the start, all but the last one in full. The first call
        // advises the heap that later blocks of the model will come from for huge pages,
        // as any other block's preparation does; the second maps the chunk in even where
        // no huge page can be had.
        prefault_for_write(chunks_.back().get(), chunk);
        map_in_now(chunks_.back().get(), chunk);
        at = chunks_.back().get();
        end_ = at + chunk;
    }
    tip_ = at + size;
    return at;
}

}  // namespace kadrun
