#include "kadrun/prefault.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace kadrun {
namespace {

// Below this a madvise call costs more than the few faults it saves.
constexpr std::size_t smallest_range = 8 * 1024;
constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;

// Blocks of up to a few hundred KiB come from the heap, carved from its top one after
// another, and the allocator writes into each new stretch before the caller can give any
// advice on it. So the advice goes ahead of them: from the 2 MiB boundary below `from`
// up to the program break, the heap that later blocks will be carved from is marked for
// huge pages (ranges above the break belong to other mappings and are left alone). The
// heap is advised again only once the break has moved (it grows in large steps): a large
// animation prepares thousands of small arrays, and a call for each would cost more than
// the faults it saves. Returns whether `from` lies in the heap.
bool advise_huge_heap(std::uintptr_t from) noexcept {
    // The break at the last advice. Concurrent callers at worst advise a stretch twice.
    static std::atomic<std::uintptr_t> break_when_advised{0};
    const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (from > top) return false;
    if (break_when_advised.exchange(top, std::memory_order_relaxed) == top) return true;
    const std::uintptr_t start = from & ~(huge_page - 1);
    if (top - start >= huge_page) ::madvise(reinterpret_cast<void*>(start), top - start, MADV_HUGEPAGE);
    // Up to the next 2 MiB boundary the heap may not make a huge page (at its very start,
    // it does not): map that stretch in now, in one call, rather than by a fault per 4 KiB page.
    const std::uintptr_t boundary = std::min(start + huge_page, top);
    map_in_now(reinterpret_cast<void*>(from), boundary - from);
    return true;
}

// The heap's growth step; see prepare_heap_for_prefault.
constexpr int heap_growth_step = 64 << 20;
// Blocks below this come from the heap, which is advised for huge pages. A block of its
// own mapping is advised only when large enough to hold whole huge pages of its own
// (see prefault_for_write), and the rest of it is mapped 4 KiB at a time: on virtual
// machines the first write to each such page costs several microseconds even when it
// was mapped ahead, so a few MiB of mid-sized blocks (a model's array of meshes, its
// pool chunks) cost milliseconds.
constexpr int largest_heap_block = 4 << 20;

// The block that keeps the heap's first stretch, below its first 2 MiB boundary, taken
// (see prepare_heap_for_prefault). Volatile: the compiler would otherwise drop an
// allocation that nothing reads.
void* volatile heap_below_boundary = nullptr;

}  // namespace

void prepare_heap_for_prefault() noexcept {
    ::mallopt(M_TOP_PAD, heap_growth_step);
    ::mallopt(M_MMAP_THRESHOLD, largest_heap_block);
    // The heap starts at a random page, and the stretch from there to the next 2 MiB
    // boundary can never be mapped in huge pages: on virtual machines the first write to
    // each of its 4 KiB pages costs microseconds, a millisecond or more in all, depending
    // on where the heap happened to start. So a block that fills the free top of the
    // heap to one page short of that boundary is taken now and kept (address space only:
    // nothing writes it), and the heap above the boundary is advised for huge pages
    // before anything is written there. Every later block comes from above.
    const auto top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::size_t free_top = ::mallinfo2().keepcost;  // the free block at the heap's top
    if (top == static_cast<std::uintptr_t>(-1) || free_top > top) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t free_from = top - free_top;
    std::uintptr_t boundary = (free_from + huge_page - 1) & ~(huge_page - 1);
    if (boundary - free_from < 2 * page) boundary += huge_page;
    // The allocator writes the header of the free block that follows the filler: in the
    // page below the boundary, which is not to be mapped in huge pages anyway.
    const std::uintptr_t filler_end = boundary - page;
    heap_below_boundary = std::malloc(filler_end - free_from - 2 * sizeof(std::size_t));
    const auto grown_top = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (heap_below_boundary != nullptr && grown_top > boundary)
        ::madvise(reinterpret_cast<void*>(boundary), grown_top - boundary, MADV_HUGEPAGE);
}

void prefault_for_write(void* begin, std::size_t size) noexcept {
    if (begin == nullptr || size == 0) return;
    if (size < smallest_range) {
        // Small blocks are many (the keys of each curve of a large animation): the heap
        // they come from is advised ahead of them all the same, which maps it in 2 MiB
        // at a time rather than by a fault per 4 KiB page.
        advise_huge_heap(reinterpret_cast<std::uintptr_t>(begin));
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // madvise takes whole pages. The pages at either end, shared with neighbouring
    // memory, are included: they are mapped as the range is, and mapping a page in
    // leaves its contents as they were.
    const auto start = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
    auto* first = reinterpret_cast<void*>(start);
    const std::size_t length = end - start;
    if (length >= 2 * huge_page) ::madvise(first, length, MADV_HUGEPAGE);
    // In the heap, advised for huge pages, the first write maps 2 MiB at once: mapping
    // a smaller range ahead saves no fault.
    if (advise_huge_heap(start) && length < huge_page) return;
    map_in_now(begin, size);
}

void map_in_now(void* begin, std::size_t size) noexcept {
    if (begin == nullptr || size == 0) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size + page - 1) & ~(page - 1);
#ifdef MADV_POPULATE_WRITE
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

}  // namespace kadrun
