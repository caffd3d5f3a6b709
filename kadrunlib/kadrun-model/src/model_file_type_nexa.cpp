#include "kadrun/model_file_type_nexa.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model_references.hpp"
#include "nexa_index.hpp"

namespace kadrun::model_file_type_nexa {

std::string_view texture_slot_name(MaterialTextureUsage usage) {
    switch (usage) {
        case MaterialTextureUsage::Albedo: return "albedo";
        case MaterialTextureUsage::Diffuse: return "diffuse";
        case MaterialTextureUsage::Specular: return "specular";
        case MaterialTextureUsage::Normal: return "normal";
        case MaterialTextureUsage::Emissive: return "emissive";
        case MaterialTextureUsage::Gloss: return "gloss";
        case MaterialTextureUsage::Roughness: return "roughness";
        case MaterialTextureUsage::AmbientOcclusion: return "ao";
        case MaterialTextureUsage::Cavity: return "cavity";
        case MaterialTextureUsage::Unknown:
        case MaterialTextureUsage::Extra: break;
    }
    return {};
}

namespace {

// Node hashes by the index of the part they were made for. Indices are dense, so a
// plain array serves as the lookup table.
using HashTable = std::vector<std::uint64_t>;

void add_string(NexaNode node, std::string_view name, std::string_view value) {
    node.create_property(NexaPropertyType::String, name).push_string(value);
}

void add_hash(NexaNode node, std::string_view name, std::uint64_t hash) {
    node.create_property(NexaPropertyType::Integer64, name).push_integer64(hash);
}

void add_flag(NexaNode node, std::string_view name, bool value) {
    node.create_property(NexaPropertyType::Byte, name).push_byte(value ? 1 : 0);
}

// A one-value Byte property that consecutive nodes often carry alike (the layer and slot
// counts of a model's meshes): made once for a run of equal values and added to the
// nodes that repeat it; the writer writes it in every place. The tree's size is counted
// with the same rule.
class RepeatedByte {
public:
    explicit RepeatedByte(std::string_view name) : name_(name) {}

    // Whether `value` repeats the last one, which it then becomes.
    bool repeats(std::uint8_t value) noexcept {
        const bool same = started_ && value == value_;
        started_ = true;
        value_ = value;
        return same;
    }

    void add(NexaNode node, std::uint8_t value) {
        if (repeats(value)) {
            node.add_property(*property_);
            return;
        }
        property_ = node.create_property(NexaPropertyType::Byte, name_);
        property_->push_byte(value);
    }

private:
    std::string_view name_;
    std::optional<NexaProperty> property_;
    bool started_ = false;
    std::uint8_t value_ = 0;
};

// Room for a numbered name: a short prefix and up to 20 digits.
using NameRoom = std::array<char, 32>;

// A name made of `prefix` and `number` in decimal ("u1", "extra2"), written in `room`:
// made without a string of its own for each mesh or texture.
std::string_view numbered_name(NameRoom& room, std::string_view prefix, std::uint64_t number) {
    KADRUN_CHECK(prefix.size() <= 8, "numbered name prefix too long");
    std::copy(prefix.begin(), prefix.end(), room.begin());
    char* const end = std::to_chars(room.data() + prefix.size(), room.data() + room.size(), number).ptr;
    return {room.data(), static_cast<std::size_t>(end - room.data())};
}

// The properties that many nodes of a model carry alike, each held once.
struct SharedProperties {
    std::optional<NexaProperty> material_type;  // "t", "pbr" on every material
    RepeatedByte uv_layers{"ul"};
    RepeatedByte influences{"mi"};
};

void add_bone(NexaNode skeleton, const Bone& bone, std::size_t index, HashTable& bone_hashes) {
    NexaNode node = skeleton.create_child(nexa_identifier("bone"));
    if (bone.name)
        add_string(node, "n", *bone.name);
    else
        add_string(node, "n", "kadrun_bone_" + std::to_string(index));
    node.create_property(NexaPropertyType::Integer32, "p").push_integer32(static_cast<std::uint32_t>(bone.parent));
    if (bone.local_position && bone.local_rotation) {
        node.create_property(NexaPropertyType::Vector3, "lp").push_vector3(*bone.local_position);
        node.create_property(NexaPropertyType::Vector4, "lr").push_vector4(*bone.local_rotation);
    }
    if (bone.world_position && bone.world_rotation) {
        node.create_property(NexaPropertyType::Vector3, "wp").push_vector3(*bone.world_position);
        node.create_property(NexaPropertyType::Vector4, "wr").push_vector4(*bone.world_rotation);
    }
    if (bone.scale) node.create_property(NexaPropertyType::Vector3, "s").push_vector3(*bone.scale);
    bone_hashes.push_back(node.hash());
}

void add_ik_handle(NexaNode skeleton, const IkHandle& handle, const HashTable& bone_hashes) {
    NexaNode node = skeleton.create_child(nexa_identifier("ikhd"));
    if (handle.name) add_string(node, "n", *handle.name);
    add_hash(node, "sb", bone_hashes[handle.start_bone]);
    add_hash(node, "eb", bone_hashes[handle.end_bone]);
    if (handle.target_bone) add_hash(node, "tb", bone_hashes[*handle.target_bone]);
    if (handle.pole_vector_bone) add_hash(node, "pv", bone_hashes[*handle.pole_vector_bone]);
    if (handle.pole_bone) add_hash(node, "pb", bone_hashes[*handle.pole_bone]);
    add_flag(node, "tr", handle.use_target_rotation);
}

std::string_view constraint_type_text(ConstraintType type) {
    switch (type) {
        case ConstraintType::Point: return "pt";
        case ConstraintType::Orient: return "or";
        case ConstraintType::Scale: return "sc";
    }
    KADRUN_CHECK(false, "constraint of an unknown type");
    return {};
}

void add_constraint(NexaNode skeleton, const Constraint& constraint, const HashTable& bone_hashes) {
    NexaNode node = skeleton.create_child(nexa_identifier("cnst"));
    if (constraint.name) add_string(node, "n", *constraint.name);
    add_string(node, "ct", constraint_type_text(constraint.constraint_type));
    add_hash(node, "cb", bone_hashes[constraint.constraint_bone]);
    add_hash(node, "tb", bone_hashes[constraint.target_bone]);
    add_flag(node, "mo", constraint.maintain_offset);
    add_flag(node, "sx", constraint.skip_x);
    add_flag(node, "sy", constraint.skip_y);
    add_flag(node, "sz", constraint.skip_z);
}

void add_material(NexaNode model_node, const Material& material, SharedProperties& shared,
                  HashTable& material_hashes) {
    NexaNode node = model_node.create_child(nexa_identifier("matl"));
    add_string(node, "n", material.name);
    if (shared.material_type) {
        node.add_property(*shared.material_type);
    } else {
        shared.material_type = node.create_property(NexaPropertyType::String, "t");
        shared.material_type->push_string("pbr");
    }
    // Each usage has a slot name of its own, so a set of usages is the set of names
    // taken; the generic names "extra<k>" never collide.
    // The texture nodes are made first, in order (which fixes their hashes), then the
    // material's references to them, then their paths: so each node gains its properties
    // in one run rather than in turns with the others.
    for (std::size_t k = 0; k < material.textures.size(); ++k) node.create_child(nexa_identifier("file"));
    std::uint32_t taken_usages = 0;
    auto file = node.children().begin();
    for (std::size_t k = 0; k < material.textures.size(); ++k, ++file) {
        const MaterialTexture& texture = material.textures[k];
        std::string_view slot = texture_slot_name(texture.usage);
        const std::uint32_t usage_bit = slot.empty() ? 0 : std::uint32_t{1} << static_cast<std::uint32_t>(texture.usage);
        NameRoom generic;
        if (slot.empty() || (taken_usages & usage_bit) != 0) slot = numbered_name(generic, "extra", k);
        taken_usages |= usage_bit;
        add_hash(node, slot, (*file).hash());
    }
    file = node.children().begin();
    for (const MaterialTexture& texture : material.textures) add_string(*file++, "p", texture.file_name);
    material_hashes.push_back(node.hash());
}

// The per-vertex properties "vp", "vn", "vc", "u<layer>", "wb" and "wv", in that order.
// The mesh's columns are already in file layout, so each property holds its column
// rather than a copy, however small (the mesh's block is held once for them all); only
// bone indices wider or narrower than the buffer's 16 bits are rewritten.
void add_vertex_properties(NexaNode node, const VertexBuffer& vertices, std::size_t bone_count) {
    const auto add_column = [&](NexaPropertyType type, std::string_view name, VertexAttribute attribute,
                                std::uint64_t layer = 0) {
        const std::span<const std::byte> column = vertices.column(attribute, layer);
        node.create_property(type, name).hold_values(column, column.size() / nexa_element_size(type), vertices.owner());
    };
    add_column(NexaPropertyType::Vector3, "vp", VertexAttribute::Position);
    add_column(NexaPropertyType::Vector3, "vn", VertexAttribute::Normal);
    if (vertices.colors()) add_column(NexaPropertyType::Integer32, "vc", VertexAttribute::Color);
    NameRoom uv_name;
    for (std::uint64_t layer = 0; layer < vertices.uv_layers(); ++layer)
        add_column(NexaPropertyType::Vector2, numbered_name(uv_name, "u", layer), VertexAttribute::Uv, layer);

    // A model without bones has no "wb" or "wv", whatever the slot count.
    if (bone_count == 0) return;
    const NexaPropertyType bone_kind = nexa_index_kind(bone_count);
    if (bone_kind == NexaPropertyType::Short) {
        add_column(bone_kind, "wb", VertexAttribute::WeightBone);
    } else {
        const std::span<const std::byte> bones = vertices.column(VertexAttribute::WeightBone);
        NexaIndexSink sink(node.create_property(bone_kind, "wb"), bones.size() / 2);
        for (std::size_t at = 0; at < bones.size(); at += 2) sink.put(load_le<std::uint16_t>(bones.data() + at));
    }
    add_column(NexaPropertyType::Float, "wv", VertexAttribute::WeightValue);
}

// The faces are held wound as the file winds them, at 32 bits: a property of that width
// holds them, a narrower one gets them cut to its width.
void add_faces(NexaNode node, const FaceBuffer& faces, std::size_t vertex_count) {
    const NexaProperty property = node.create_property(nexa_index_kind(vertex_count), "f");
    const std::span<const std::uint32_t> indices = faces.wound_indices();
    if (property.type() == NexaPropertyType::Integer32) {
        property.hold_values(std::as_bytes(indices), indices.size(), faces.owner());
        return;
    }
    NexaIndexSink sink(property, indices.size());
    for (const std::uint32_t index : indices) sink.put(index);
}

void add_mesh(NexaNode model_node, const Model& model, const Mesh& mesh, SharedProperties& shared,
              const HashTable& material_hashes, HashTable& mesh_hashes) {
    const VertexBuffer& vertices = mesh.vertices;
    NexaNode node = model_node.create_child(nexa_identifier("mesh"));
    if (mesh.name) add_string(node, "n", *mesh.name);
    shared.uv_layers.add(node, static_cast<std::uint8_t>(vertices.uv_layers()));
    shared.influences.add(node, static_cast<std::uint8_t>(vertices.maximum_influence()));
    add_vertex_properties(node, vertices, model.skeleton.bones.size());
    add_faces(node, mesh.faces, vertices.vertex_count());
    if (!mesh.material_indices.empty()) {
        const std::int64_t material = mesh.material_indices.front();
        if (material >= 0 && static_cast<std::uint64_t>(material) < material_hashes.size())
            add_hash(node, "m", material_hashes[static_cast<std::size_t>(material)]);
    }
    mesh_hashes.push_back(node.hash());
}

void add_blend_shape(NexaNode model_node, const BlendShape& shape, const HashTable& mesh_hashes) {
    NexaNode node = model_node.create_child(nexa_identifier("blsh"));
    node.create_property(NexaPropertyType::String, "n").push_shared_string(shape.name);
    add_hash(node, "b", mesh_hashes[shape.base_mesh]);

    const auto& indices = shape.vertex_indices;
    const std::uint32_t largest = indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end());
    NexaIndexSink sink(node.create_property(nexa_index_kind(largest), "vi"), indices.size());
    for (const std::uint32_t index : indices) sink.put(index);

    const auto& positions = shape.vertex_positions;
    std::byte* out = node.create_property(NexaPropertyType::Vector3, "vp").append_values(positions.size()).data();
    for (std::size_t i = 0; i < positions.size(); ++i) store_le(out + 12 * i, positions[i]);

    node.create_property(NexaPropertyType::Float, "ts").push_float(shape.target_weight_scale);
}

std::size_t bone_properties(const Bone& bone) {
    return 2 + (bone.local_position && bone.local_rotation ? 2 : 0) + (bone.world_position && bone.world_rotation ? 2 : 0) +
           (bone.scale ? 1 : 0);
}

std::size_t mesh_properties(const Mesh& mesh, const Model& model) {
    const VertexBuffer& vertices = mesh.vertices;
    const bool material = !mesh.material_indices.empty() && mesh.material_indices.front() >= 0 &&
                          static_cast<std::uint64_t>(mesh.material_indices.front()) < model.materials.size();
    // "ul" and "mi" are counted by the caller
    return (mesh.name ? 1 : 0) + 3 + (vertices.colors() ? 1 : 0) + static_cast<std::size_t>(vertices.uv_layers()) +
           (model.skeleton.bones.empty() ? 0 : 2) + (material ? 1 : 0);
}

// The number of records of the tree, counted before it is built (IK handles and
// constraints at most).
NexaTreeCapacity tree_capacity(const Model& model) {
    const Skeleton& skeleton = model.skeleton;
    std::size_t nodes = 1 + model.materials.size() + model.meshes.size() + model.blend_shapes.size();
    // "t" is one property on every material
    std::size_t properties = model.materials.size() + (model.materials.empty() ? 0 : 1) + 5 * model.blend_shapes.size();
    if (!skeleton.bones.empty()) {
        nodes += 1 + skeleton.bones.size() + skeleton.ik_handles.size() + skeleton.constraints.size();
        properties += 7 * skeleton.ik_handles.size() + 8 * skeleton.constraints.size();
        for (const Bone& bone : skeleton.bones) properties += bone_properties(bone);
    }
    for (const Material& material : model.materials) {
        nodes += material.textures.size();
        properties += 2 * material.textures.size();
    }
    SharedProperties counted;
    std::size_t count_properties = 0;  // "ul" and "mi"
    for (const Mesh& mesh : model.meshes) {
        properties += mesh_properties(mesh, model);
        count_properties += counted.uv_layers.repeats(static_cast<std::uint8_t>(mesh.vertices.uv_layers())) ? 0 : 1;
        count_properties += counted.influences.repeats(static_cast<std::uint8_t>(mesh.vertices.maximum_influence())) ? 0 : 1;
    }
    // Each property has one use, but "t" has one per material and "ul" and "mi" one each per mesh.
    const std::size_t uses = properties - (model.materials.empty() ? 0 : 1) + model.materials.size() + 2 * model.meshes.size();
    properties += count_properties;
    return NexaTreeCapacity{.nodes = nodes, .properties = properties, .property_uses = uses};
}

}  // namespace

Result<NexaNode> build_tree(const Model& model) {
    KADRUN_TRY(check_model_references(model));

    NexaNode root = NexaNode::root(tree_capacity(model));
    // The creation order below fixes every node's hash.
    NexaNode model_node = root.create_child(nexa_identifier("modl"));

    if (!model.skeleton.bones.empty()) {
        NexaNode skeleton = model_node.create_child(nexa_identifier("skel"));
        HashTable bone_hashes;
        bone_hashes.reserve(model.skeleton.bones.size());
        for (std::size_t i = 0; i < model.skeleton.bones.size(); ++i)
            add_bone(skeleton, model.skeleton.bones[i], i, bone_hashes);
        for (const IkHandle& handle : model.skeleton.ik_handles) add_ik_handle(skeleton, handle, bone_hashes);
        for (const Constraint& constraint : model.skeleton.constraints)
            add_constraint(skeleton, constraint, bone_hashes);
    }

    HashTable material_hashes;
    material_hashes.reserve(model.materials.size());
    SharedProperties shared;
    for (const Material& material : model.materials) add_material(model_node, material, shared, material_hashes);

    HashTable mesh_hashes;
    mesh_hashes.reserve(model.meshes.size());
    for (const Mesh& mesh : model.meshes) add_mesh(model_node, model, mesh, shared, material_hashes, mesh_hashes);

    for (const BlendShape& shape : model.blend_shapes) add_blend_shape(model_node, shape, mesh_hashes);
    return root;
}

Result<void> to_nexa(const Model& model, std::string_view output_path) {
    KADRUN_TRY_ASSIGN(const NexaNode root, build_tree(model));
    return write_nexa_file(output_path, std::span<const NexaNode>(&root, 1));
}

}  // namespace kadrun::model_file_type_nexa
