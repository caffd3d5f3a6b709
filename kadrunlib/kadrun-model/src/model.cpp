#include "kadrun/model.hpp"

#include "kadrun/little_endian.hpp"

namespace kadrun {
namespace {

Vector3 scaled(Vector3 value, float factor) noexcept {
    return Vector3{value.x * factor, value.y * factor, value.z * factor};
}

// The positions are one column: rewriting them in place over the raw bytes avoids a
// checked access per vertex on large meshes.
void scale_positions(VertexBuffer& vertices, float factor) {
    const std::span<std::byte> positions = vertices.mutable_column(VertexAttribute::Position);
    for (std::size_t at = 0; at < positions.size(); at += sizeof(Vector3))
        store_le(positions.data() + at, scaled(load_le<Vector3>(positions.data() + at), factor));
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
