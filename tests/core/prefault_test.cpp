#include "kadrun/prefault.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kadrun {
namespace {

std::vector<std::uint32_t> counting(std::size_t size) {
    std::vector<std::uint32_t> values(size);
    for (std::size_t i = 0; i < size; ++i) values[i] = static_cast<std::uint32_t>(i * 2654435761u);
    return values;
}

TEST(PrepareToFill, MakesRoomAndKeepsTheValues) {
    struct Case {
        std::size_t size;
        std::size_t reserved;
        std::size_t total;
    };
    const Case cases[] = {
        {0, 0, 0},            // nothing asked
        {0, 0, 1},            // one element into an empty array
        {10, 10, 5},          // fewer than present: no change
        {10, 10, 10},         // exactly the present size
        {10, 64, 40},         // fits the capacity already
        {1000, 1000, 1001},   // one more than the capacity
        {0, 0, 300000},       // large: mapped in ahead (1.2 MB)
        {5, 5, 5000000},      // very large from a small start: huge-page sized (20 MB)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", reserved " << c.reserved << ", total " << c.total);
        std::vector<std::uint32_t> values = counting(c.size);
        values.reserve(c.reserved);
        const std::size_t capacity_before = values.capacity();
        prepare_to_fill(values, c.total);
        EXPECT_EQ(values, counting(c.size));
        EXPECT_GE(values.capacity(), c.total);
        if (c.total <= capacity_before) {
            EXPECT_EQ(values.capacity(), capacity_before);
        }
        // The room is usable: filling it keeps the earlier values.
        for (std::size_t i = values.size(); i < c.total; ++i) values.push_back(static_cast<std::uint32_t>(i * 2654435761u));
        EXPECT_EQ(values, counting(std::max(c.size, c.total)));
    }
}

// Asking for one more element at a time must not reallocate every time.
TEST(PrepareToFill, GrowsGeometrically) {
    std::vector<std::uint32_t> values;
    int reallocations = 0;
    const std::uint32_t* data = values.data();
    for (std::uint32_t i = 0; i < 100000; ++i) {
        prepare_to_fill(values, values.size() + 1);
        if (values.data() != data) {
            ++reallocations;
            data = values.data();
        }
        values.push_back(i);
    }
    EXPECT_LE(reallocations, 20);
    EXPECT_EQ(values.back(), 99999u);
}

// A hint only: whatever the range (unaligned, tiny, empty, large), the contents stay.
TEST(PrefaultForWrite, LeavesTheContentsAlone) {
    std::vector<std::byte> bytes(6 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 31 + 7);
    const std::vector<std::byte> before = bytes;
    prefault_for_write(bytes.data(), 0);
    prefault_for_write(nullptr, 0);
    prefault_for_write(bytes.data() + 3, 100);
    prefault_for_write(bytes.data() + 1, 20000);
    prefault_for_write(bytes.data() + 4095, bytes.size() - 4095);
    prefault_for_write(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, before);

    // Blocks small enough to come from the heap, where the advice also reaches ahead.
    std::vector<std::vector<std::byte>> blocks;
    for (std::size_t size : {12000, 40000, 100000, 20000}) {
        blocks.emplace_back(size);
        for (std::size_t i = 0; i < size; ++i) blocks.back()[i] = static_cast<std::byte>(i * 7 + size);
    }
    const auto blocks_before = blocks;
    for (auto& block : blocks) prefault_for_write(block.data(), block.size());
    EXPECT_EQ(blocks, blocks_before);
}

// The mapping that holds `address`, from /proc/self/smaps: where it starts and whether it
// is advised for huge pages ("hg" among its flags).
struct Mapping {
    bool found = false;
    std::uintptr_t start = 0;
    bool advised_huge = false;
};

Mapping mapping_of(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    Mapping mapping;
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long start = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = start <= address && address < end;
            if (inside) mapping = Mapping{.found = true, .start = start, .advised_huge = false};
        } else if (inside && line.starts_with("VmFlags:")) {
            mapping.advised_huge = line.find(" hg") != std::string::npos;
        }
    }
    return mapping;
}

bool address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

// The heap starts at a random page, below which no huge page fits; once prepared, a
// block that follows lies (but for at most its first page) in memory that whole huge
// pages can map, advised before anything was written there. Checked in a child of its
// own, whose heap is then prepared.
TEST(PrepareHeapForPrefault, LaterBlocksComeFromMemoryAdvisedForHugePages) {
    if (address_sanitizer()) GTEST_SKIP() << "the sanitizer's allocator keeps no heap of its own";
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "no huge pages";
    EXPECT_EXIT(
        {
            prepare_heap_for_prefault();
            constexpr std::size_t size = 1 << 20;  // more than any block the test program freed
            const auto last = reinterpret_cast<std::uintptr_t>(std::malloc(size)) + size - 1;
            const Mapping mapping = mapping_of(last);
            const std::uintptr_t huge_page = 2 * 1024 * 1024;
            if (!mapping.found) std::_Exit(2);
            if (!mapping.advised_huge) std::_Exit(3);
            std::_Exit(mapping.start <= (last & ~(huge_page - 1)) ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kadrun
