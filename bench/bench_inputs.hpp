#pragma once
// The benchmark inputs, built with the shared fixture builders from a fixed seed so
// that every run measures the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvex::bench {

// A skinned model in the shape of the large benchmark case, at any vertex count:
// 300 bones with world and local transforms, one mesh with 2 UV layers, 4 weights per
// vertex, normals and colours, two faces per vertex, 2 materials, and a blend-shape
// offset on one vertex in ten.
std::vector<std::byte> large_model(std::uint32_t vertex_count);

// An animation in the shape of the large benchmark case: 300 bones with translation,
// rotation and scale keys on every frame, `note_count` notes and 50 blend-shape weight
// curves with a key on every frame.
std::vector<std::byte> large_animation(std::uint32_t frame_count, std::uint32_t note_count);

// An animation shaped like a game asset: `bone_count` bones, each with
// `keys_per_curve` keys of translation, rotation and scale spread over `frame_count`
// frames. `index` varies the values.
std::vector<std::byte> sparse_animation(std::uint32_t bone_count, std::uint32_t keys_per_curve,
                                        std::uint32_t frame_count, std::uint32_t index);

// A model of many small parts: `mesh_count` meshes of 4 vertices and 2 triangles,
// `material_count` materials with three textures each, `bone_count` bones, and a blend
// shape on one mesh in ten.
std::vector<std::byte> many_mesh_model(std::uint32_t mesh_count, std::uint32_t material_count,
                                       std::uint32_t bone_count);

// A model whose output is far larger than its input: `mesh_count` meshes of one vertex,
// all moved by one blend shape whose name is `name_bytes` long, so the name is written
// once per mesh.
std::vector<std::byte> amplified_model(std::uint32_t mesh_count, std::uint32_t name_bytes);

// Small files of about 2 KB for the batch case; `index` varies names and values.
std::vector<std::byte> small_animation(std::uint32_t index);
std::vector<std::byte> small_model(std::uint32_t index);

}  // namespace torvex::bench
