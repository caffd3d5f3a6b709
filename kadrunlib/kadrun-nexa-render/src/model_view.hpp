#pragma once
// What a model picture is drawn from: every mesh's positions and triangles and every
// bone's place in the world, read from a "modl" node.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kadrun/result.hpp"
#include "geometry.hpp"
#include "nexa_lookup.hpp"

namespace kadrun::nexa_render {

// One mesh, pointing into the file's bytes: its "vp" values (three floats each) and its
// "f" values (three vertex indices per triangle, each `index_width` bytes).
struct MeshView {
    std::span<const std::byte> positions;
    std::uint32_t vertex_count = 0;
    std::span<const std::byte> indices;
    std::uint32_t index_width = 1;
    std::uint32_t triangle_count = 0;

    Vec3 position(std::uint32_t vertex) const;
    std::uint32_t index(std::size_t i) const;
};

struct Joint {
    Vec3 world;
    std::int32_t parent = -1;  // a bone of the model, or -1 (also for an index that names none)
};

struct ModelView {
    std::vector<MeshView> meshes;
    std::vector<Joint> joints;
};

// Reads the meshes and bones of `modl`. Faults name `file`, the offset and the node: a
// property of the wrong kind, a mesh without positions or faces, a face index beyond
// the mesh's vertices.
kadrun::Result<ModelView> read_model_view(std::string_view file, const PlacedNode& modl);

}  // namespace kadrun::nexa_render
