#include "kadrun/vertex_buffer.hpp"

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"

namespace kadrun {

VertexBuffer::VertexBuffer(std::uint64_t uv_layers, std::uint64_t maximum_influence, bool colors) noexcept
    : uv_layers_(uv_layers), maximum_influence_(maximum_influence), colors_(colors), stride_(0) {
    KADRUN_CHECK(uv_layers <= max_attribute_count && maximum_influence <= max_attribute_count,
                 "vertex buffer created with an absurd number of UV layers or weight slots");
    stride_ = 24 + uv_size * static_cast<std::size_t>(uv_layers) +
              weight_size * static_cast<std::size_t>(maximum_influence) + (colors ? color_size : 0);
}

std::size_t VertexBuffer::uv_offset(std::uint64_t layer) const {
    KADRUN_CHECK(layer < uv_layers_, "vertex buffer UV layer out of range");
    return 24 + uv_size * static_cast<std::size_t>(layer);
}

std::size_t VertexBuffer::weight_offset(std::uint64_t slot) const {
    KADRUN_CHECK(slot < maximum_influence_, "vertex buffer weight slot out of range");
    return 24 + uv_size * static_cast<std::size_t>(uv_layers_) + weight_size * static_cast<std::size_t>(slot);
}

std::size_t VertexBuffer::color_offset() const {
    KADRUN_CHECK(colors_, "colour access on a vertex buffer without colours");
    return stride_ - color_size;
}

std::size_t VertexBuffer::create_vertex() { return create_vertices(1); }

std::size_t VertexBuffer::create_vertices(std::size_t count) {
    const std::size_t first = vertex_count();
    KADRUN_CHECK(count <= (bytes_.max_size() - bytes_.size()) / stride_, "vertex buffer grows too large");
    const std::size_t total = bytes_.size() + count * stride_;
    prepare_to_fill(bytes_, total);
    bytes_.resize(total);
    return first;
}

void VertexBuffer::reserve(std::size_t count) {
    KADRUN_CHECK(count <= (bytes_.max_size() - bytes_.size()) / stride_, "vertex buffer reservation too large");
    bytes_.reserve(bytes_.size() + count * stride_);
}

std::size_t VertexBuffer::locate(std::size_t vertex, std::size_t offset, std::size_t size) const {
    KADRUN_CHECK(vertex < vertex_count(), "vertex index out of range");
    KADRUN_CHECK(offset + size <= stride_, "vertex attribute outside the vertex");
    return vertex * stride_ + offset;
}

Vector3 VertexBuffer::position(std::size_t vertex) const {
    return load_le<Vector3>(bytes_.data() + locate(vertex, position_offset, sizeof(Vector3)));
}

void VertexBuffer::set_position(std::size_t vertex, Vector3 value) {
    store_le(bytes_.data() + locate(vertex, position_offset, sizeof(Vector3)), value);
}

Vector3 VertexBuffer::normal(std::size_t vertex) const {
    return load_le<Vector3>(bytes_.data() + locate(vertex, normal_offset, sizeof(Vector3)));
}

void VertexBuffer::set_normal(std::size_t vertex, Vector3 value) {
    store_le(bytes_.data() + locate(vertex, normal_offset, sizeof(Vector3)), value);
}

Vector2 VertexBuffer::uv(std::size_t vertex, std::uint64_t layer) const {
    return load_le<Vector2>(bytes_.data() + locate(vertex, uv_offset(layer), uv_size));
}

void VertexBuffer::set_uv(std::size_t vertex, std::uint64_t layer, Vector2 value) {
    store_le(bytes_.data() + locate(vertex, uv_offset(layer), uv_size), value);
}

// A weight is packed as 2 + 4 bytes; the struct has padding, so its fields go one by one.
VertexWeight VertexBuffer::weight(std::size_t vertex, std::uint64_t slot) const {
    const std::byte* at = bytes_.data() + locate(vertex, weight_offset(slot), weight_size);
    return VertexWeight{load_le<std::uint16_t>(at), load_le<float>(at + 2)};
}

void VertexBuffer::set_weight(std::size_t vertex, std::uint64_t slot, VertexWeight value) {
    std::byte* at = bytes_.data() + locate(vertex, weight_offset(slot), weight_size);
    store_le(at, value.bone);
    store_le(at + 2, value.weight);
}

VertexColor VertexBuffer::color(std::size_t vertex) const {
    const std::byte* at = bytes_.data() + locate(vertex, color_offset(), color_size);
    return VertexColor{load_le<std::uint8_t>(at), load_le<std::uint8_t>(at + 1),
                       load_le<std::uint8_t>(at + 2), load_le<std::uint8_t>(at + 3)};
}

void VertexBuffer::set_color(std::size_t vertex, VertexColor value) {
    std::byte* at = bytes_.data() + locate(vertex, color_offset(), color_size);
    store_le(at, value.r);
    store_le(at + 1, value.g);
    store_le(at + 2, value.b);
    store_le(at + 3, value.a);
}

std::span<std::byte> VertexBuffer::vertex_bytes(std::size_t vertex) {
    return std::span<std::byte>(bytes_).subspan(locate(vertex, 0, stride_), stride_);
}

std::span<const std::byte> VertexBuffer::vertex_bytes(std::size_t vertex) const {
    return std::span<const std::byte>(bytes_).subspan(locate(vertex, 0, stride_), stride_);
}

Face FaceBuffer::face(std::size_t index) const {
    KADRUN_CHECK(index < faces_.size(), "face index out of range");
    return faces_[index];
}

}  // namespace kadrun
