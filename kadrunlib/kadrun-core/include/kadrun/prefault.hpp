#pragma once
// Mapping in the memory of large arrays before they are filled.
//
// Fresh memory is mapped page by page as it is first written, one page fault each; on
// virtual machines a fault costs several microseconds, which for the arrays of a large
// mesh or animation outweighs the copying itself. Memory that is about to be filled in
// full is better mapped in one call.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kadrun {

// Sets the heap up for prefault_for_write; main calls it once, before anything else.
// The heap then grows in steps of 64 MiB rather than by what each request needs (the
// steps are address space only until used), so the heap stretch that the next blocks
// are carved from already exists when they are prepared and can be advised for huge
// pages ahead of them, and the break moves seldom enough that advising it again each
// time it moves stays cheap. Blocks of up to 4 MiB come from the heap too, rather than
// from mappings of their own that could not be mapped in huge pages. The heap's first
// stretch, below its first 2 MiB boundary, is taken by a block that is kept and never
// written, and the heap above it is advised for huge pages at once: later blocks all come
// from memory that huge pages can map. Without it prefault_for_write still works, only
// slower.
void prepare_heap_for_prefault() noexcept;

// Asks the kernel to map the pages of [begin, begin + size) for writing now, with huge
// pages where the range is large enough. A hint only: failures (an older kernel) are
// ignored, and a small range is only a sign that the heap it lies in, if any, will be
// filled. The contents are not changed.
void prefault_for_write(void* begin, std::size_t size) noexcept;

// Maps the pages of [begin, begin + size) for writing now, wherever they lie: for a
// block that is filled piece by piece at once (a pool's chunk), where even in a heap
// advised for huge pages the kernel may fall back to a fault per 4 KiB page. A hint
// only, as prefault_for_write.
void map_in_now(void* begin, std::size_t size) noexcept;

// Makes room for `total` elements in `values`, growing at least geometrically as
// push_back does, and maps the memory of the elements from the current size up to
// `total`, which the caller is about to fill.
template <class T, class Allocator>
void prepare_to_fill(std::vector<T, Allocator>& values, std::size_t total) {
    if (total <= values.size()) return;
    if (total > values.capacity()) values.reserve(std::max(total, 2 * values.capacity()));
    prefault_for_write(values.data() + values.size(), (total - values.size()) * sizeof(T));
}

}  // namespace kadrun
