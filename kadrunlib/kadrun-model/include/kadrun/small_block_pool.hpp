#pragma once
// Memory for the many small blocks of one model (the columns and faces of meshes of a
// few vertices): carved one after another from large chunks that are mapped in at once,
// instead of a heap block, with its header and its page faults, for each. The chunks are
// released together, once the pool and every block taken from it are gone.

#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace kadrun {

class SmallBlockPool : public std::enable_shared_from_this<SmallBlockPool> {
public:
    // Larger blocks are better off on the heap: they are few, and the pool could not
    // give back what a buffer that grows leaves behind.
    static constexpr std::size_t largest_block = 16 * 1024;

    static std::shared_ptr<SmallBlockPool> create() { return std::shared_ptr<SmallBlockPool>(new SmallBlockPool); }

    // `count` elements, not initialised, of at most `largest_block` bytes in all. The
    // block keeps the pool alive; it shares the pool's count of owners, so its holder
    // cannot tell from that whether anyone else reads it.
    template <class T>
    std::shared_ptr<T[]> take(std::size_t count) {
        static_assert(std::is_trivially_copyable_v<T>, "the pool holds plain values");
        return std::shared_ptr<T[]>(shared_from_this(), reinterpret_cast<T*>(carve(count * sizeof(T), alignof(T))));
    }

private:
    SmallBlockPool() = default;
    std::byte* carve(std::size_t size, std::size_t alignment);

    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* tip_ = nullptr;  // the next free byte of the current chunk
    std::byte* end_ = nullptr;  // the end of the current chunk
    std::size_t next_chunk_size_ = largest_block;
};

}  // namespace kadrun
