#pragma once
// A byte source over memory that misbehaves on cue, for the reader tests: reads
// interrupted before they deliver anything, reads cut short, reads and skips that fail.
// It also records the size of every read it was asked for.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "torvex/buffered_file_reader.hpp"
#include "torvex/byte_source.hpp"

namespace torvex::testing {

struct SourceFaults {
    // Once this many bytes have been delivered, every read fails with EIO.
    std::uint64_t fail_at = std::numeric_limits<std::uint64_t>::max();
    // The first reads fail with EINTR, as a read interrupted by a signal does.
    int interruptions = 0;
    // No read delivers more than this, as reads of a pipe or a network file may not.
    std::size_t longest_read = std::numeric_limits<std::size_t>::max();
    // Every skip fails with EIO.
    bool failing_skips = false;
};

class FaultySource final : public ByteSource {
public:
    FaultySource(std::span<const std::byte> bytes, SourceFaults faults) : memory_(bytes), faults_(faults) {}

    std::uint64_t size() const noexcept override { return memory_.size(); }

    SourceRead read_some(std::span<std::byte> destination) noexcept override {
        requests_.push_back(destination.size());
        if (faults_.interruptions > 0) {
            --faults_.interruptions;
            return {.bytes = 0, .failure = std::make_error_code(std::errc::interrupted)};
        }
        if (delivered_ >= faults_.fail_at) return {.bytes = 0, .failure = std::make_error_code(std::errc::io_error)};
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(
            {destination.size(), faults_.longest_read, faults_.fail_at - delivered_}));
        const SourceRead got = memory_.read_some(destination.first(size));
        delivered_ += got.bytes;
        return got;
    }

    std::error_code skip(std::uint64_t distance) noexcept override {
        if (faults_.failing_skips) return std::make_error_code(std::errc::io_error);
        return memory_.skip(distance);
    }

    // The size of every read asked for, in order.
    const std::vector<std::size_t>& requests() const noexcept { return requests_; }

private:
    MemorySource memory_;
    SourceFaults faults_;
    std::uint64_t delivered_ = 0;
    std::vector<std::size_t> requests_;
};

// A reader of `bytes` through a FaultySource; `source` is set to that source, which
// lives as long as the reader.
inline BufferedFileReader faulty_reader(std::span<const std::byte> bytes, SourceFaults faults,
                                        std::string label, const FaultySource** source = nullptr) {
    auto owned = std::make_unique<FaultySource>(bytes, faults);
    if (source) *source = owned.get();
    return BufferedFileReader(std::move(owned), std::move(label));
}

}  // namespace torvex::testing
