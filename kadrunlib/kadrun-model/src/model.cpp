#include "kadrun/model.hpp"

#include "kadrun/little_endian.hpp"

namespace kadrun {
namespace {

Vector3 scaled(Vector3 value, float factor) noexcept {
    return Vector3{value.x * factor, value.y * factor, value.z * factor};
}

// Positions sit at the start of every vertex; rewriting them in place over the raw
// array avoids a checked access per vertex on large meshes.
void scale_positions(VertexBuffer& vertices, float factor) {
    const std::size_t stride = vertices.stride();
    std::byte* at = vertices.bytes().data();
    for (std::size_t i = 0, count = vertices.vertex_count(); i < count; ++i, at += stride)
        store_le(at + VertexBuffer::position_offset,
                 scaled(load_le<Vector3>(at + VertexBuffer::position_offset), factor));
}

}  // namespace

void Model::scale(float factor) {
    for (Mesh& mesh : meshes) scale_positions(mesh.vertices, factor);
    for (BlendShape& shape : blend_shapes)
        for (Vector3& position : shape.vertex_positions) position = scaled(position, factor);
    for (Bone& bone : skeleton.bones) {
        if (bone.local_position) *bone.local_position = scaled(*bone.local_position, factor);
        if (bone.world_position) *bone.world_position = scaled(*bone.world_position, factor);
    }
}

}  // namespace kadrun
