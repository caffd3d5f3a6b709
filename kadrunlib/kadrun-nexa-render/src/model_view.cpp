// Reads meshes and bones out of a "modl" node. Every value is reached through the
// reader's checked payloads; a face index is compared with its mesh's vertex count
// before anything is drawn with it.

#include "model_view.hpp"

#include <optional>
#include <string>

#include "kadrun/little_endian.hpp"

namespace kadrun::nexa_render {
namespace {

using kadrun::nexa_check::NexaKind;

// Reads the three float components of the i-th value, through the property's own accessor.
Vec3 vector3_at(const kadrun::nexa_check::NexaPropertyView& property, std::size_t i) {
    return {property.float_at(i, 0), property.float_at(i, 1), property.float_at(i, 2)};
}

// Reads four float components and passes the result through `normalised` before it is used as a
// turn.
Quat quat_at(const kadrun::nexa_check::NexaPropertyView& property, std::size_t i) {
    return normalised({property.float_at(i, 0), property.float_at(i, 1), property.float_at(i, 2), property.float_at(i, 3)});
}

// The largest index of a mesh's faces, to compare with its vertex count in one pass.
template <class Index>
std::uint32_t largest_index(std::span<const std::byte> indices) {
    // An empty span gives 0. Trailing bytes too few for a whole `Index` are not read. For 16-bit
    // bytes 03 00 07 00 the result is 7.
    std::uint32_t largest = 0;
    for (std::size_t at = 0; at + sizeof(Index) <= indices.size(); at += sizeof(Index)) {
        const std::uint32_t index = kadrun::load_le<Index>(indices.data() + at);
        largest = index > largest ? index : largest;
    }
    return largest;
}

// The spans point into the file's bytes rather than copying them. Any fault returns before a mesh
// is produced, so every returned mesh has a whole number of triangles and no index at or beyond
// `vertex_count`.
kadrun::Result<MeshView> read_mesh(std::string_view file, const PlacedNode& node) {
    const Source source{file, node};
    KADRUN_TRY_ASSIGN(const auto* positions, source.require("vp", {NexaKind::Vector3}));
    KADRUN_TRY_ASSIGN(const auto* faces, source.require("f", {NexaKind::Byte, NexaKind::Short, NexaKind::Integer32}));
    MeshView mesh;
    mesh.positions = positions->payload;
    mesh.vertex_count = positions->count;
    mesh.indices = faces->payload;
    mesh.index_width = static_cast<std::uint32_t>(kadrun::nexa_check::nexa_kind_width(faces->kind));
    // For example, seven indices make two triangles with one left over, so the mesh is refused.
    if (faces->count % 3 != 0)
        return source.fault_at(*faces, "property \"f\" holds " + std::to_string(faces->count) +
                                           " vertex indices, not a whole number of triangles");
    mesh.triangle_count = faces->count / 3;
    // This early return matters for a mesh with no vertices. Without it, the largest index of an
    // empty list, 0, would be compared with 0 vertices and refused.
    if (faces->count == 0) return mesh;
    std::uint32_t largest = 0;
    switch (mesh.index_width) {
        case 1: largest = largest_index<std::uint8_t>(mesh.indices); break;
        case 2: largest = largest_index<std::uint16_t>(mesh.indices); break;
        // The accepted kinds leave only the four-byte width for this branch.
        default: largest = largest_index<std::uint32_t>(mesh.indices); break;
    }
    // One comparison covers every index. With 4 vertices, an index of 4 or more is refused.
    if (largest >= mesh.vertex_count)
        return source.fault_at(*faces, "property \"f\" names vertex " + std::to_string(largest) + ", but the mesh has " +
                                           std::to_string(mesh.vertex_count) + " vertices");
    return mesh;
}

// A `parent` of -1 marks a root. Each optional is empty when its property is missing, and
// `place_joints` uses that to choose between world and local values.
struct BoneData {
    std::int32_t parent = -1;
    std::optional<Vec3> world;
    std::optional<Quat> world_rotation;
    std::optional<Vec3> local_position;
    Quat local_rotation;
};

kadrun::Result<BoneData> read_bone(std::string_view file, const PlacedNode& node) {
    const Source source{file, node};
    BoneData bone;
    KADRUN_TRY_ASSIGN(const auto* parent, source.optional("p", {NexaKind::Integer32}));
    KADRUN_TRY_ASSIGN(const auto* world, source.optional("wp", {NexaKind::Vector3}));
    KADRUN_TRY_ASSIGN(const auto* world_rotation, source.optional("wr", {NexaKind::Vector4}));
    KADRUN_TRY_ASSIGN(const auto* local_position, source.optional("lp", {NexaKind::Vector3}));
    KADRUN_TRY_ASSIGN(const auto* local_rotation, source.optional("lr", {NexaKind::Vector4}));
    // Only the first value of each property is read. A property with no values counts as missing.
    if (parent && parent->count > 0) bone.parent = static_cast<std::int32_t>(parent->integer_at(0));
    if (world && world->count > 0) bone.world = vector3_at(*world, 0);
    if (world_rotation && world_rotation->count > 0) bone.world_rotation = quat_at(*world_rotation, 0);
    if (local_position && local_position->count > 0) bone.local_position = vector3_at(*local_position, 0);
    if (local_rotation && local_rotation->count > 0)
        bone.local_rotation = quat_at(*local_rotation, 0);
    return bone;
}

// World places of bones that have no "wp": the parent's place and turn ("wp" and "wr",
// or composed in turn) applied to the bone's local offset "lp" and turn "lr". A parent index that names no bone, or a chain that
// comes back on itself, ends the chain there.
std::vector<Joint> place_joints(const std::vector<BoneData>& bones) {
    // `joints` and `turns` are indexed like `bones`, and each joint's turn is kept so that its
    // children can use it.
    const std::size_t n = bones.size();
    std::vector<Joint> joints(n);
    std::vector<Quat> turns(n);
    // Open means not reached yet, Busy means on the chain being walked, and Done means placed.
    enum class State : std::uint8_t { Open, Busy, Done };
    std::vector<State> state(n, State::Open);
    std::vector<std::size_t> chain;
    for (std::size_t start = 0; start < n; ++start) {
        // Walk up to a placed bone or a root, then place the chain from the top down.
        chain.clear();
        // The walk stops at a Busy bone, which closes a cycle, or at a Done one. For a cycle
        // 0→1→0, the chain is [0, 1]. Bone 1 is placed first from the origin, because its parent 0
        // is still Busy, and bone 0 is then placed from bone 1.
        for (std::size_t i = start; state[i] == State::Open;) {
            state[i] = State::Busy;
            chain.push_back(i);
            const std::int32_t parent = bones[i].parent;
            // A negative or out-of-range parent makes the bone a root.
            if (parent < 0 || static_cast<std::size_t>(parent) >= n) break;
            i = static_cast<std::size_t>(parent);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const std::size_t i = *it;
            const BoneData& bone = bones[i];
            const std::int32_t parent = bone.parent;
            const bool has_parent = parent >= 0 && static_cast<std::size_t>(parent) < n &&
                                    state[static_cast<std::size_t>(parent)] == State::Done;
            // A bone whose chain was cut by a cycle keeps its in-range parent index, even though
            // it was placed from the origin.
            joints[i].parent = parent >= 0 && static_cast<std::size_t>(parent) < n ? parent : -1;
            const Vec3 base = has_parent ? joints[static_cast<std::size_t>(parent)].world : Vec3{};
            const Quat base_turn = has_parent ? turns[static_cast<std::size_t>(parent)] : Quat{};
            const Vec3 offset = bone.local_position.value_or(Vec3{});
            // "wp" wins over composition. A missing "lp" counts as a zero offset.
            joints[i].world = bone.world ? *bone.world : base + rotate(base_turn, offset);
            // Children compose from this value, so a bone with "wr" sets the turn for everything
            // below it.
            turns[i] = bone.world_rotation ? *bone.world_rotation : base_turn * bone.local_rotation;
            state[i] = State::Done;
        }
    }
    return joints;
}

}  // namespace

// The vertex index is not checked here; it must be below `vertex_count`, as `read_mesh` ensures
// for face indices. Each vertex takes 12 bytes, with x, y and z at offsets 0, 4 and 8.
Vec3 MeshView::position(std::uint32_t vertex) const {
    const std::byte* at = positions.data() + std::size_t{vertex} * 12;
    return {kadrun::load_le<float>(at), kadrun::load_le<float>(at + 4), kadrun::load_le<float>(at + 8)};
}

// `i` counts single indices, three per triangle, so triangle t's corners are at 3t, 3t + 1 and 3t
// + 2.
std::uint32_t MeshView::index(std::size_t i) const {
    const std::byte* at = indices.data() + i * index_width;
    switch (index_width) {
        case 1: return kadrun::load_le<std::uint8_t>(at);
        case 2: return kadrun::load_le<std::uint16_t>(at);
        default: return kadrun::load_le<std::uint32_t>(at);
    }
}

kadrun::Result<ModelView> read_model_view(std::string_view file, const PlacedNode& modl) {
    ModelView model;
    // The sum is kept in 64 bits, so it cannot wrap before it is checked.
    std::uint64_t triangles = 0;
    for (const auto& mesh_node : children_named(modl, "mesh")) {
        KADRUN_TRY_ASSIGN(auto mesh, read_mesh(file, mesh_node));
        // Triangles are numbered across all meshes in 32 bits, one number kept for "none".
        triangles += mesh.triangle_count;
        // The check runs after each mesh, so the fault names the mesh whose triangles pass the
        // limit.
        if (triangles >= 0xFFFFFFFFu)
            return fault(file, mesh_node.node->offset, mesh_node.path,
                         "the model has more triangles than can be drawn (4294967294)");
        model.meshes.push_back(mesh);
    }
    std::vector<BoneData> bones;
    // Bones of every "skel" go into one list in file order. A "p" value indexes that combined
    // list, not the bone's own skeleton.
    for (const auto& skeleton : children_named(modl, "skel")) {
        for (const auto& bone_node : children_named(skeleton, "bone")) {
            KADRUN_TRY_ASSIGN(auto bone, read_bone(file, bone_node));
            bones.push_back(bone);
        }
    }
    // The joints come out in the same order as the bones were read.
    model.joints = place_joints(bones);
    return model;
}

}  // namespace kadrun::nexa_render
