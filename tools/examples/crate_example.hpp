#pragma once
// The sample crate shipped as examples/crate.formeld: a small skinned box with a lid
// bone, one textured material and two blend shapes, so that a first run converts a model
// with every section of the format.
//
// Values come from plain arithmetic only, so the bytes are the same on every machine.

#include <array>
#include <cstdint>

#include "formeld_builder.hpp"

namespace torvex::examples {

inline fixtures::FormeldBuilder crate_formeld() {
    using fixtures::FormeldBone;
    fixtures::FormeldBuilder builder;
    builder.preamble("FORMELD00001")
        .bone_flags(fixtures::formeld_bone_data::all)
        .mesh_flags(fixtures::formeld_mesh_data::normals | fixtures::formeld_mesh_data::colors)
        .bone(FormeldBone("crate root", -1).world({0, 0, 0}, {0, 0, 0, 1}).local({0, 0, 0}, {0, 0, 0, 1}))
        .bone(FormeldBone("lid", 0).world({0, 0.5f, -0.5f}, {0, 0, 0, 1}).local({0, 0.5f, -0.5f}, {0, 0, 0, 1}))
        .material({.name = "crate wood",
                   .albedo = "textures/crate_albedo.png",
                   .normal = "textures/crate_normal.png",
                   .specular = "textures/crate_specular.png"})
        .blend_shape_name("dent")
        .blend_shape_name("bulge");

    // A unit box with four vertices per side, so each side has its own normal and UVs.
    // Side s has normal n along axis s / 2, pointing to + for even s; u and v span it.
    fixtures::FormeldMesh box(1, 2);
    std::uint32_t vertex = 0;
    for (int side = 0; side < 6; ++side) {
        const int axis = side / 2;
        const float sign = side % 2 == 0 ? 1.0f : -1.0f;
        for (int corner = 0; corner < 4; ++corner) {
            const float u = corner == 1 || corner == 2 ? 0.5f : -0.5f;
            const float v = corner >= 2 ? 0.5f : -0.5f;
            std::array<float, 3> position{};
            std::array<float, 3> normal{};
            position[static_cast<std::size_t>(axis)] = 0.5f * sign;
            position[static_cast<std::size_t>((axis + 1) % 3)] = u;
            position[static_cast<std::size_t>((axis + 2) % 3)] = v;
            normal[static_cast<std::size_t>(axis)] = sign;
            box.vertex({position[0], position[1], position[2]})
                .normal(vertex, {normal[0], normal[1], normal[2]})
                .uv(vertex, 0, {u + 0.5f, v + 0.5f});
            // The upper half follows the lid bone, the lower half the root.
            const float lid = position[1] + 0.5f;
            box.weight(vertex, 0, 0, 1 - lid).weight(vertex, 1, 1, lid);
            const std::uint8_t shade = static_cast<std::uint8_t>(150 + 20 * side);
            box.color(vertex, {shade, static_cast<std::uint8_t>(shade * 2 / 3), 60, 255});
            ++vertex;
        }
        const std::uint32_t first = vertex - 4;
        box.face(first, first + 1, first + 2).face(first, first + 2, first + 3);
    }
    box.material(0);

    // "dent" pushes the four corners of the +z side inwards; "bulge" lifts the top side.
    for (std::uint32_t corner = 16; corner < 20; ++corner) box.blend(corner, 0, {0, 0, -0.125f});
    for (std::uint32_t corner = 8; corner < 12; ++corner) box.blend(corner, 1, {0, 0.25f, 0});
    builder.mesh(std::move(box));
    return builder;
}

}  // namespace torvex::examples
