/*
 * Builds the benchmark input files in memory as byte vectors, using the model and animation
 * fixture builders. All values come from a SplitMix64 generator. Each public function seeds it
 * from one base constant XORed with its own count or index, so a given call returns the same bytes
 * on every run. The file-local helpers add bones, skinned meshes, materials and key curves to a
 * builder. Each public function chains them and ends with `build()`.
 */
#include "bench_inputs.hpp"

#include <string>

#include "formeld_builder.hpp"
#include "movala_builder.hpp"

namespace torvex::bench {
namespace {

using fixtures::FormeldBone;
using fixtures::FormeldBuilder;
using fixtures::FormeldMaterial;
using fixtures::FormeldMesh;
using fixtures::MovalaBlendShape;
using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
using kadrun::Quaternion;
using kadrun::Vector2;
using kadrun::Vector3;

// Base seed. Each case XORs its size or index into it, so different cases draw different values.
constexpr std::uint64_t seed = 0x7465737473656564ULL;
// Bone count of both large cases; also the upper bound on the bone indices drawn for vertex
// weights.
constexpr std::uint32_t large_bone_count = 300;
// Number of blend-shape names in the large model; its vertex blend offsets cycle over this many
// shapes.
constexpr std::uint32_t blend_shape_names = 8;
constexpr std::uint32_t blend_weight_curves = 50;
// Note texts are drawn from `event_0` to `event_39`.
constexpr std::uint32_t note_texts = 40;

// SplitMix64: the same numbers on every platform and standard library.
class Random {
public:
    explicit Random(std::uint64_t state) : state_(state) {}

    std::uint64_t next() {
        // The state moves by the same increment on every call, so each output depends only on the
        // seed and how many calls came before.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high).
    float real(float low, float high) {
        // The top 24 bits form a fraction in [0, 1) that a float holds exactly. For example, 2^23
        // gives 0.5, the middle of the range.
        return low + (high - low) * static_cast<float>(next() >> 40) / static_cast<float>(1ULL << 24);
    }
    // `bound` must be above zero; the result lies in [0, bound).
    std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
    std::uint8_t byte() { return static_cast<std::uint8_t>(next()); }

    Vector3 vector3(float low, float high) { return {real(low, high), real(low, high), real(low, high)}; }
    // Each component is drawn on its own in [-1, 1).
    Quaternion quaternion() { return {real(-1, 1), real(-1, 1), real(-1, 1), real(-1, 1)}; }

private:
    std::uint64_t state_;
};

// For example, `numbered("bone_", 3)` gives `bone_3`.
std::string numbered(const char* prefix, std::uint32_t index) { return prefix + std::to_string(index); }

void add_bones(FormeldBuilder& builder, Random& random, std::uint32_t count) {
    // The parent of bone i is i - 1, so bone 0 gets -1 and the bones form one chain.
    for (std::uint32_t bone = 0; bone < count; ++bone)
        builder.bone(FormeldBone(numbered("bone_", bone), static_cast<std::int32_t>(bone) - 1)
                         .world(random.vector3(-10, 10), random.quaternion())
                         .local(random.vector3(-1, 1), random.quaternion()));
}

// Vertices with every attribute set, faces over them and a blend offset on one vertex in
// `blend_every` (none when it is 0), spread over `shape_count` shapes.
FormeldMesh skinned_mesh(Random& random, std::uint32_t vertex_count, std::uint32_t face_count,
                         std::uint32_t bone_count, std::uint32_t blend_every, std::uint32_t shape_count) {
    constexpr std::uint8_t uv_layers = 2;
    constexpr std::uint8_t weights = 4;
    FormeldMesh mesh(uv_layers, weights);
    for (std::uint32_t v = 0; v < vertex_count; ++v) {
        // Vertices are added in loop order, so `v` is the index of the vertex just added.
        mesh.vertex(random.vector3(-100, 100))
            .normal(v, random.vector3(-1, 1))
            .color(v, {random.byte(), random.byte(), random.byte(), 255});
        for (std::uint8_t layer = 0; layer < uv_layers; ++layer)
            mesh.uv(v, layer, Vector2{random.real(0, 1), random.real(0, 1)});
        for (std::uint8_t slot = 0; slot < weights; ++slot)
            mesh.weight(v, slot, random.below(bone_count), random.real(0, 1));
        // With `blend_every` 10 and `shape_count` 8, vertex 0 goes to shape 0, vertex 10 to shape
        // 1, vertex 70 to shape 7, and vertex 80 back to shape 0. `shape_count` must be above zero
        // whenever `blend_every` is.
        if (blend_every > 0 && v % blend_every == 0)
            mesh.blend(v, (v / blend_every) % shape_count, random.vector3(-1, 1));
    }
    // Corners are drawn independently, so a face may repeat a vertex. A nonzero `face_count` needs
    // a nonzero `vertex_count`.
    for (std::uint32_t f = 0; f < face_count; ++f)
        mesh.face(random.below(vertex_count), random.below(vertex_count), random.below(vertex_count));
    // The mesh refers to materials 0 and 1.
    mesh.material(0).material(1);
    return mesh;
}

// Every material has albedo and normal textures; with `all_specular` every one also has
// a specular texture, otherwise only every second.
void add_materials(FormeldBuilder& builder, std::uint32_t count, bool all_specular = false) {
    for (std::uint32_t m = 0; m < count; ++m)
        builder.material(FormeldMaterial{
            .name = numbered("material ", m),
            .albedo = numbered("textures/albedo_", m) + ".png",
            .normal = numbered("textures/normal_", m) + ".png",
            .specular = m % 2 == 0 && !all_specular ? "" : numbered("textures/specular_", m) + ".png",
        });
}

// Each frame gets one translation, rotation and scale key, drawn in that order.
void add_curves(MovalaBone& bone, Random& random, std::uint32_t frame_count) {
    for (std::uint32_t frame = 0; frame < frame_count; ++frame) {
        const Vector3 t = random.vector3(-5, 5);
        const Quaternion r = random.quaternion();
        const Vector3 s = random.vector3(0.5f, 1.5f);
        bone.translation(frame, t.x, t.y, t.z).rotation(frame, r.x, r.y, r.z, r.w).scale(frame, s.x, s.y, s.z);
    }
}

}  // namespace

std::vector<std::byte> large_model(std::uint32_t vertex_count) {
    Random random(seed ^ vertex_count);
    FormeldBuilder builder;
    builder.bone_flags(fixtures::formeld_bone_data::world | fixtures::formeld_bone_data::local)
        .mesh_flags(fixtures::formeld_mesh_data::normals | fixtures::formeld_mesh_data::colors);
    add_bones(builder, random, large_bone_count);
    // Two random faces per vertex, with a blend offset on every tenth vertex spread over the 8
    // named shapes.
    builder.mesh(skinned_mesh(random, vertex_count, 2 * vertex_count, large_bone_count, 10, blend_shape_names));
    add_materials(builder, 2);
    // Names `shape_0` to `shape_7`, matching the shape indices used by the mesh's blend offsets.
    for (std::uint32_t shape = 0; shape < blend_shape_names; ++shape) builder.blend_shape_name(numbered("shape_", shape));
    return builder.build();
}

std::vector<std::byte> large_animation(std::uint32_t frame_count, std::uint32_t note_count) {
    Random random(seed ^ frame_count);
    MovalaBuilder builder;
    builder.data_flags(fixtures::movala_data::all_keys | fixtures::movala_data::notes)
        .frame_count(frame_count)
        .framerate(30)
        .looping(true);
    for (std::uint32_t b = 0; b < large_bone_count; ++b) {
        MovalaBone bone(numbered("bone_", b));
        add_curves(bone, random, frame_count);
        builder.bone(std::move(bone));
    }
    // Ten modifiers at frames 0, 7, …, 63, with values cycling 0, 1, 2.
    for (std::uint32_t m = 0; m < 10; ++m) builder.modifier(m * 7, static_cast<std::uint8_t>(m % 3));
    for (std::uint32_t n = 0; n < note_count; ++n)
        builder.note(random.below(frame_count), numbered("event_", random.below(note_texts)));
    for (std::uint32_t c = 0; c < blend_weight_curves; ++c) {
        MovalaBlendShape shape(numbered("blend_", c));
        // One weight key in [0, 1) on every frame.
        for (std::uint32_t frame = 0; frame < frame_count; ++frame) shape.key(frame, random.real(0, 1));
        builder.blend_shape(std::move(shape));
    }
    return builder.build();
}

std::vector<std::byte> sparse_animation(std::uint32_t bone_count, std::uint32_t keys_per_curve,
                                        std::uint32_t frame_count, std::uint32_t index) {
    // The index and the bone count are XORed into different bit ranges, so changing either one
    // changes the seed.
    Random random(seed ^ (0xC000000ULL + index) ^ (std::uint64_t{bone_count} << 32));
    MovalaBuilder builder;
    builder.data_flags(fixtures::movala_data::all_keys).frame_count(frame_count).framerate(30);
    // With 60 frames and 60 keys the step is 1 (frames 0 to 59). With 2 keys it is 59 (frames 0
    // and 59). With a single key it is 0, and every key sits on frame 0.
    const std::uint32_t step = keys_per_curve > 1 ? (frame_count - 1) / (keys_per_curve - 1) : 0;
    for (std::uint32_t b = 0; b < bone_count; ++b) {
        MovalaBone bone(numbered("bone_", b));
        for (std::uint32_t key = 0; key < keys_per_curve; ++key) {
            const std::uint32_t frame = key * step;
            const Vector3 t = random.vector3(-5, 5);
            const Quaternion r = random.quaternion();
            const Vector3 s = random.vector3(0.5f, 1.5f);
            bone.translation(frame, t.x, t.y, t.z).rotation(frame, r.x, r.y, r.z, r.w).scale(frame, s.x, s.y, s.z);
        }
        builder.bone(std::move(bone));
    }
    return builder.build();
}

std::vector<std::byte> many_mesh_model(std::uint32_t mesh_count, std::uint32_t material_count,
                                       std::uint32_t bone_count) {
    constexpr std::uint32_t shape_count = 16;
    Random random(seed ^ 0xD000000ULL ^ mesh_count);
    FormeldBuilder builder;
    builder.bone_flags(fixtures::formeld_bone_data::world | fixtures::formeld_bone_data::local)
        .mesh_flags(fixtures::formeld_mesh_data::normals | fixtures::formeld_mesh_data::colors);
    add_bones(builder, random, bone_count);
    for (std::uint32_t m = 0; m < mesh_count; ++m) {
        // Four vertices with no random faces and no blend offsets; the fixed faces and blend
        // offset are added below.
        FormeldMesh mesh = skinned_mesh(random, 4, 0, bone_count, 0, shape_count);
        // Two triangles sharing the edge between vertices 1 and 2.
        mesh.face(0, 1, 2).face(2, 1, 3);
        // Mesh 0 uses shape 0, mesh 10 shape 1, mesh 150 shape 15, and mesh 160 wraps to shape 0.
        if (m % 10 == 0) mesh.blend(1, (m / 10) % shape_count, random.vector3(-1, 1));
        builder.mesh(std::move(mesh));
    }
    // `all_specular` gives every material all three textures.
    add_materials(builder, material_count, true);
    for (std::uint32_t shape = 0; shape < shape_count; ++shape) builder.blend_shape_name(numbered("shape_", shape));
    return builder.build();
}

// Uses no random values; the bytes depend only on the two counts.
std::vector<std::byte> amplified_model(std::uint32_t mesh_count, std::uint32_t name_bytes) {
    FormeldBuilder builder;
    for (std::uint32_t m = 0; m < mesh_count; ++m) {
        FormeldMesh mesh;
        // Each mesh has one vertex at x = m, moved by shape 0, so every mesh refers to the single
        // long name added below.
        mesh.vertex({static_cast<float>(m), 0, 0}).blend(0, 0, {0, 1, 0});
        builder.mesh(std::move(mesh));
    }
    std::string name(name_bytes, 'a');
    // The name cycles through the alphabet; 28 bytes give `abc…zab`.
    for (std::uint32_t i = 0; i < name_bytes; ++i) name[i] = static_cast<char>('a' + i % 26);
    builder.blend_shape_name(std::move(name));
    return builder.build();
}

std::vector<std::byte> small_animation(std::uint32_t index) {
    Random random(seed ^ (0xA000000ULL + index));
    constexpr std::uint32_t frames = 10;
    MovalaBuilder builder;
    builder.data_flags(fixtures::movala_data::all_keys | fixtures::movala_data::notes).frame_count(frames);
    for (std::uint32_t b = 0; b < 4; ++b) {
        MovalaBone bone(numbered("bone_", b));
        add_curves(bone, random, frames);
        builder.bone(std::move(bone));
    }
    // One modifier at frame `index % 4`, a `step` note at frame `index % 10`, and a `clip_<index>`
    // note on the last frame, 9.
    builder.modifier(index % 4, 1).note(index % frames, "step").note(frames - 1, numbered("clip_", index));
    return builder.build();
}

std::vector<std::byte> small_model(std::uint32_t index) {
    Random random(seed ^ (0xB000000ULL + index));
    constexpr std::uint32_t bones = 4;
    FormeldBuilder builder;
    builder.bone_flags(fixtures::formeld_bone_data::world | fixtures::formeld_bone_data::local)
        .mesh_flags(fixtures::formeld_mesh_data::normals | fixtures::formeld_mesh_data::colors);
    add_bones(builder, random, bones);
    // 24 vertices, 40 faces and 4 bones, with blend offsets on vertices 0, 4, …, 20 alternating
    // between shapes 0 and 1.
    builder.mesh(skinned_mesh(random, 24, 40, bones, 4, 2));
    add_materials(builder, 2);
    // Two names, one for each shape index the mesh uses.
    builder.blend_shape_name("smile").blend_shape_name(numbered("shape_", index));
    return builder.build();
}

}  // namespace torvex::bench
