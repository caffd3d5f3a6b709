#pragma once
// Packed vertex and triangle storage of one mesh.
//
// All vertices live in one contiguous byte array; each vertex is `stride()` bytes laid
// out as:
//
//   offset             size  content
//   0                  12    position (Vector3)
//   12                 12    normal (Vector3)
//   24 + 8*l           8     texture coordinate of layer l (Vector2), l < uv_layers
//   24 + 8*U + 6*s     6     weight slot s (u16 bone index, f32 weight), s < maximum_influence
//   24 + 8*U + 6*W     4     colour (four bytes), only when `colors()` is set
//
// Values are little-endian and unaligned. Any access outside the buffer (a vertex at or
// past the count, a layer or slot past its count, a colour in a buffer without colours)
// is a fault of the caller and ends the process through the fatal handler.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kadrun/math.hpp"
#include "kadrun/prefault.hpp"

namespace kadrun {

struct VertexWeight {
    std::uint16_t bone = 0;  // index into Skeleton::bones
    float weight = 0;
    friend bool operator==(const VertexWeight&, const VertexWeight&) = default;
};

// Four channels kept exactly as given, in memory order; never interpreted here.
struct VertexColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const VertexColor&, const VertexColor&) = default;
};

class VertexBuffer {
public:
    static constexpr std::size_t position_offset = 0;
    static constexpr std::size_t normal_offset = 12;
    static constexpr std::size_t uv_size = 8;
    static constexpr std::size_t weight_size = 6;
    static constexpr std::size_t color_size = 4;
    // Counts above this make no sense for a vertex and could overflow the stride.
    static constexpr std::uint64_t max_attribute_count = 1u << 20;

    // No UV layers, no weight slots, no colours: stride 24.
    VertexBuffer() noexcept : VertexBuffer(0, 0, false) {}
    VertexBuffer(std::uint64_t uv_layers, std::uint64_t maximum_influence, bool colors) noexcept;

    std::uint64_t uv_layers() const noexcept { return uv_layers_; }
    std::uint64_t maximum_influence() const noexcept { return maximum_influence_; }
    bool colors() const noexcept { return colors_; }

    // Bytes per vertex: 24 + 8*uv_layers + 6*maximum_influence + (colors ? 4 : 0).
    std::size_t stride() const noexcept { return stride_; }
    std::size_t vertex_count() const noexcept { return bytes_.size() / stride_; }

    // Offsets within one vertex (the layout table above); each checks its argument.
    std::size_t uv_offset(std::uint64_t layer) const;
    std::size_t weight_offset(std::uint64_t slot) const;
    std::size_t color_offset() const;

    // Appends one vertex whose bytes are all zero and returns its index.
    std::size_t create_vertex();
    // Appends `count` zeroed vertices at once and returns the index of the first. The
    // caller must have made sure that `count` is backed by real data (a file's bytes).
    std::size_t create_vertices(std::size_t count);
    // Room for `count` more vertices without reallocation.
    void reserve(std::size_t count);

    // One attribute of one vertex. The Formeld reader fills `bytes()` in bulk instead;
    // the setters stay for code that builds a mesh vertex by vertex for the export.
    Vector3 position(std::size_t vertex) const;
    void set_position(std::size_t vertex, Vector3 value);
    Vector3 normal(std::size_t vertex) const;
    void set_normal(std::size_t vertex, Vector3 value);
    Vector2 uv(std::size_t vertex, std::uint64_t layer) const;
    void set_uv(std::size_t vertex, std::uint64_t layer, Vector2 value);
    VertexWeight weight(std::size_t vertex, std::uint64_t slot) const;
    void set_weight(std::size_t vertex, std::uint64_t slot, VertexWeight value);
    VertexColor color(std::size_t vertex) const;
    void set_color(std::size_t vertex, VertexColor value);

    // The whole array in the layout above, for bulk reads and writes.
    std::span<std::byte> bytes() noexcept { return bytes_; }
    std::span<const std::byte> bytes() const noexcept { return bytes_; }
    // The `stride()` bytes of one vertex.
    std::span<std::byte> vertex_bytes(std::size_t vertex);
    std::span<const std::byte> vertex_bytes(std::size_t vertex) const;

private:
    // Start of `vertex` plus `offset`, checked against the array.
    std::size_t locate(std::size_t vertex, std::size_t offset, std::size_t size) const;

    std::uint64_t uv_layers_;
    std::uint64_t maximum_influence_;
    bool colors_;
    std::size_t stride_;
    std::vector<std::byte> bytes_;
};

// A triangle: three vertex indices in the order given.
struct Face {
    std::uint32_t a = 0, b = 0, c = 0;
    friend bool operator==(const Face&, const Face&) = default;
};

class FaceBuffer {
public:
    void push(Face face) { faces_.push_back(face); }
    // Room for `count` faces in all; the memory is mapped at once, as the faces follow.
    void reserve(std::size_t count) { prepare_to_fill(faces_, count); }
    std::size_t face_count() const noexcept { return faces_.size(); }
    // Checked: an index at or past the count is a fault of the caller.
    Face face(std::size_t index) const;

    std::span<const Face> faces() const noexcept { return faces_; }
    auto begin() const noexcept { return faces_.begin(); }
    auto end() const noexcept { return faces_.end(); }

private:
    std::vector<Face> faces_;
};

}  // namespace kadrun
