#pragma once
// A fixed-size header of a source file, read whole with one read and decoded at the byte
// offsets its format gives. A header type derives from FixedHeader<size> and names each
// field by its type and offset:
//
//     struct MeshHeader : FixedHeader<11> {
//         std::uint32_t vertex_count() const { return field<std::uint32_t, 3>(); }
//     };
//
// Bytes that no field names are not interpreted; a field that would reach past the end of
// the header does not compile.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "kadrun/little_endian.hpp"
#include "kadrun/result.hpp"
#include "torvex/buffered_file_reader.hpp"

namespace torvex {

template <std::size_t Size>
class FixedHeader {
public:
    static constexpr std::size_t size = Size;

    std::span<std::byte, Size> bytes() noexcept { return bytes_; }

protected:
    template <class T, std::size_t Offset>
    T field() const noexcept {
        static_assert(Offset + sizeof(T) <= Size, "the field reaches past the end of the header");
        return kadrun::load_le<T>(bytes_.data() + Offset);
    }

private:
    std::array<std::byte, Size> bytes_{};
};

// Reads a `Header` (a FixedHeader) at the reader's offset; `what` names it in messages.
template <class Header>
kadrun::Result<Header> read_header(BufferedFileReader& reader, std::string_view what) {
    Header header;
    KADRUN_TRY(reader.read_exact(header.bytes(), what));
    return header;
}

}  // namespace torvex
