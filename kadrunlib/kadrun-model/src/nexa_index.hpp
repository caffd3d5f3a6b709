#pragma once
// Index properties whose width follows the data: "wb" by the bone count, "f" by the
// vertex count, "vi" by the largest vertex index.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_node.hpp"

namespace kadrun {

// Byte for a measure of at most 255, Short for at most 65535, otherwise Integer32.
constexpr NexaPropertyType nexa_index_kind(std::uint64_t measure) noexcept {
    return measure <= 0xFF ? NexaPropertyType::Byte
           : measure <= 0xFFFF ? NexaPropertyType::Short
                               : NexaPropertyType::Integer32;
}

// Fills the values of an index property in place, each cut to the property's width.
class NexaIndexSink {
public:
    // Appends `count` values to `property`, which must be of an index kind.
    NexaIndexSink(NexaProperty property, std::size_t count)
        : width_(nexa_element_size(property.type())) {
        const std::span<std::byte> values = property.append_values(count);
        out_ = values.data();
        end_ = values.data() + values.size();
    }

    // The property's new values are not initialised: every one of them must be put.
    ~NexaIndexSink() { KADRUN_CHECK(out_ == end_, "fewer indices than the property was given room for"); }
    NexaIndexSink(const NexaIndexSink&) = delete;
    NexaIndexSink& operator=(const NexaIndexSink&) = delete;

    void put(std::uint32_t value) noexcept {
        KADRUN_CHECK(static_cast<std::size_t>(end_ - out_) >= width_, "more indices than the property was given room for");
        switch (width_) {
            case 1: store_le(out_, static_cast<std::uint8_t>(value)); break;
            case 2: store_le(out_, static_cast<std::uint16_t>(value)); break;
            default: store_le(out_, value); break;
        }
        out_ += width_;
    }

private:
    std::size_t width_;
    std::byte* out_ = nullptr;
    std::byte* end_ = nullptr;
};

}  // namespace kadrun
