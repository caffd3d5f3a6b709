// Formeld seeds. Every section of the format ends with a read (a bone's record, a mesh
// header, a vertex block, a texture name), so every prefix shorter than the part
// before the optional block must fail.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "formeld_builder.hpp"
#include "seeds.hpp"

namespace torvex::fuzz {
namespace {

using fixtures::FormeldBone;
using fixtures::FormeldBuilder;
using fixtures::FormeldMaterial;
using fixtures::FormeldMesh;
namespace bone_data = fixtures::formeld_bone_data;
namespace mesh_data = fixtures::formeld_mesh_data;

// A Seed holds the name, the built bytes, the builder's sections().blend_block and the
// signed_block flag; in this file only the blend_shapes and empty_blend_block seeds pass true.
Seed make(std::string name, const FormeldBuilder& builder, bool signed_block = false) {
    return Seed{std::move(name), builder.build(), builder.sections().blend_block, signed_block};
}

// Three vertices with every attribute the mesh has room for, and one face.
FormeldMesh triangle(std::uint8_t uv_layers, std::uint8_t weights, std::uint32_t bone) {
    // Each of the three vertices gets every UV layer, a normal, a colour and `weights` weight
    // slots, all on `bone`; slot 0 weighs 0.75 and each later slot 0.25, so two slots sum to 1.0.
    FormeldMesh mesh(uv_layers, weights);
    mesh.vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0}).face(0, 1, 2);
    for (std::size_t v = 0; v < 3; ++v) {
        for (std::size_t layer = 0; layer < uv_layers; ++layer)
            mesh.uv(v, layer, {0.5f * static_cast<float>(v), static_cast<float>(layer)});
        // The colour's second channel is the vertex number, which gives 0, 1 and 2 across the
        // triangle.
        mesh.normal(v, {0, 0, 1}).color(v, {255, static_cast<std::uint8_t>(v), 0, 128});
        for (std::size_t slot = 0; slot < weights; ++slot) mesh.weight(v, slot, bone, slot == 0 ? 0.75f : 0.25f);
    }
    return mesh;
}

}  // namespace

std::vector<Seed> formeld_seeds() {
    std::vector<Seed> seeds;

    // A builder with nothing added gives the smallest seed.
    seeds.push_back(make("header_only", FormeldBuilder{}));

    // The three bones are one with both transforms, a scale and a skipped byte; one with second
    // argument 0 and a world transform only; and one with second argument 7 and no transforms.
    seeds.push_back(make("bones_with_every_transform",
                         FormeldBuilder{}.preamble("FORMELD\x02").bone_flags(bone_data::all)
                             .bone(FormeldBone("my bone").world({1, 2, 3}, {0, 0, 0, 1}).local({0, 1, 0}, {0, 0.7f, 0, 0.7f})
                                       .scaled({1, 2, 1}).skipped(0xCD))
                             .bone(FormeldBone("default", 0).world({0, 0, 0}, {1, 0, 0, 0}))
                             .bone(FormeldBone("1st", 7))));

    seeds.push_back(make("bones_without_transforms",
                         FormeldBuilder{}.bone(FormeldBone("root")).bone(FormeldBone("", 0))));

    // The flags turn on world and local bone data and mesh normals and colours; triangle(2, 2, 1)
    // gives two UV layers and two weights per vertex on bone 1, the second of the two bones.
    seeds.push_back(make("mesh_with_every_attribute",
                         FormeldBuilder{}.bone_flags(bone_data::world | bone_data::local)
                             .mesh_flags(mesh_data::normals | mesh_data::colors)
                             .bone(FormeldBone("hips")).bone(FormeldBone("spine", 0))
                             .mesh(triangle(2, 2, 1).material(0).material(-1).lead_byte(0x99))
                             .material({.name = "skin", .albedo = "a.png", .normal = "", .specular = "c.png"})));

    // A mesh with a face and a material but no vertices, followed by a default mesh, covers the
    // empty cases.
    seeds.push_back(make("mesh_without_vertices",
                         FormeldBuilder{}.mesh(FormeldMesh(1, 0).face(0, 1, 2).material(3))
                             .mesh(FormeldMesh())));

    // 256 vertices make face indices two bytes wide.
    FormeldMesh wide_faces;
    for (int v = 0; v < 256; ++v) wide_faces.vertex({static_cast<float>(v), 0, 0});
    // Index 255 is the highest that the 256 vertices allow.
    wide_faces.face(0, 255, 128);
    seeds.push_back(make("two_byte_face_indices", FormeldBuilder{}.mesh(std::move(wide_faces))));

    // 256 bones make weight bone indices two bytes wide.
    FormeldBuilder wide_bones;
    // The bones have empty names, and the triangle's weights point at bone 255, the last of the
    // 256.
    for (int b = 0; b < 256; ++b) wide_bones.bone(FormeldBone(""));
    wide_bones.mesh(triangle(0, 1, 255));
    seeds.push_back(make("two_byte_weight_indices", wide_bones));

    // Names with colons, dots, a trailing space, non-ASCII bytes and empty texture names, plus one
    // material with skipped_byte set.
    seeds.push_back(make("material_names",
                         FormeldBuilder{}
                             .material({.name = "arm:L", .albedo = "t\xC3\xA9.png", .normal = "n.png", .specular = ""})
                             .material({.name = "con.txt", .albedo = "", .normal = "", .specular = "", .skipped_byte = 1})
                             .material({.name = "...", .albedo = "", .normal = "", .specular = "s.png"})
                             .material({.name = "bone. ", .albedo = "x", .normal = "y", .specular = "z"})));

    // The blend values include a quiet NaN and a tiny 1.0e-8 next to ordinary offsets, and one
    // mesh in between has no vertices.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    seeds.push_back(make("blend_shapes",
                         FormeldBuilder{}
                             .mesh(triangle(1, 0, 0).blend(1, 1, {0, 0.5f, 0}).blend(1, 0, {0, 0, 1.0e-8f})
                                       .blend(2, 1, {0, 0, nan}))
                             .mesh(FormeldMesh())
                             .mesh(triangle(0, 0, 0).blend(0, 1, {1, 0, 0}).blend(2, 0, {0, -1, 0}))
                             .blend_shape_name("smile").blend_shape_name("blink"),
                         true));

    // with_blend_block adds the block with nothing in it, and the seed is marked signed.
    seeds.push_back(make("empty_blend_block", FormeldBuilder{}.bone(FormeldBone("b")).with_blend_block(), true));

    // A different blend signature and four bytes after the end; this seed keeps signed_block
    // false.
    seeds.push_back(make("other_signature_and_trailing_bytes",
                         FormeldBuilder{}.mesh(triangle(0, 0, 0)).blend_signature("ZVBlenD\n").trailing("tail")));
    return seeds;
}

}  // namespace torvex::fuzz
