#include "torvex/formeld.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "torvex/clean_name.hpp"
#include "field_name.hpp"
#include "fixed_header.hpp"
#include "run_format_reader.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"
#include "kadrun/shared_text.hpp"
#include "kadrun/small_block_pool.hpp"

namespace torvex::formeld {
namespace {

using kadrun::Mesh;
using kadrun::Model;
using kadrun::Vector3;
using kadrun::VertexBuffer;

// Bits of the header's bone data flags and mesh data flags; they apply to every bone
// and every mesh alike.
namespace bone_flag {
constexpr std::uint8_t world_transforms = 0x01;
constexpr std::uint8_t local_transforms = 0x02;
constexpr std::uint8_t scales = 0x04;
}  // namespace bone_flag
namespace mesh_flag {
constexpr std::uint8_t normals = 0x02;
constexpr std::uint8_t colors = 0x04;
}  // namespace mesh_flag

// An offset whose components are all smaller than this in magnitude moves nothing.
constexpr float smallest_blend_offset = 0x1p-23f;

// The 29-byte header. Bytes 0-11 and 26-28 are not interpreted.
struct Header : FixedHeader<29> {
    std::uint8_t bone_flags() const { return field<std::uint8_t, 12>(); }
    std::uint8_t mesh_flags() const { return field<std::uint8_t, 13>(); }
    std::uint32_t bone_count() const { return field<std::uint32_t, 14>(); }
    std::uint32_t mesh_count() const { return field<std::uint32_t, 18>(); }
    std::uint32_t material_count() const { return field<std::uint32_t, 22>(); }
};

// Each mesh begins with an 11-byte header; its first byte is not interpreted.
struct MeshHeader : FixedHeader<11> {
    std::uint8_t uv_layers() const { return field<std::uint8_t, 1>(); }
    std::uint8_t weights_per_vertex() const { return field<std::uint8_t, 2>(); }
    std::uint32_t vertex_count() const { return field<std::uint32_t, 3>(); }
    std::uint32_t face_count() const { return field<std::uint32_t, 7>(); }
};

Vector3 load_vector3(const std::byte* bytes) {
    return Vector3{kadrun::load_le<float>(bytes), kadrun::load_le<float>(bytes + 4),
                   kadrun::load_le<float>(bytes + 8)};
}

kadrun::Quaternion load_quaternion(const std::byte* bytes) {
    return kadrun::Quaternion{kadrun::load_le<float>(bytes), kadrun::load_le<float>(bytes + 4),
                              kadrun::load_le<float>(bytes + 8), kadrun::load_le<float>(bytes + 12)};
}

// NaN compares false, so an offset with a NaN component is never small.
bool is_small(Vector3 offset) {
    return std::fabs(offset.x) < smallest_blend_offset && std::fabs(offset.y) < smallest_blend_offset &&
           std::fabs(offset.z) < smallest_blend_offset;
}

class FormeldReader {
public:
    explicit FormeldReader(BufferedFileReader& reader) : reader_(reader) {}

    kadrun::Result<Model> read() {
        KADRUN_TRY_ASSIGN(header_, read_header<Header>(reader_, "header"));

        // Each section returns what it read; the blend-shape block builds on the meshes.
        Model model;
        KADRUN_TRY_ASSIGN(model.skeleton.bones, read_bones());
        KADRUN_TRY_ASSIGN(model.meshes, read_meshes());
        KADRUN_TRY_ASSIGN(model.materials, read_materials());
        KADRUN_TRY(read_blend_block(model));
        return model;
    }

private:
    kadrun::Result<std::vector<kadrun::Bone>> read_bones() {
        const std::uint32_t count = header_.bone_count();
        const bool world = header_.bone_flags() & bone_flag::world_transforms;
        const bool local = header_.bone_flags() & bone_flag::local_transforms;
        const bool scale = header_.bone_flags() & bone_flag::scales;
        // After the skipped byte: the parent, then the transforms the flags announce.
        const std::size_t record_size = 4 + (world ? 28 : 0) + (local ? 28 : 0) + (scale ? 12 : 0);
        // Each bone takes at least its name's zero byte, the skipped byte and its record.
        KADRUN_TRY_ASSIGN(const std::vector<std::string> names,
                          reader_.read_cstrings(count, 1 + 1 + record_size, "bones", "name of bone"));

        std::vector<kadrun::Bone> bones;
        kadrun::prepare_to_fill(bones, count);
        std::array<std::byte, 4 + 28 + 28 + 12> record;
        for (std::uint32_t index = 0; index < count; ++index) {
            KADRUN_TRY(reader_.skip(1, FieldName("lead byte of bone", index)));
            KADRUN_TRY(reader_.read_exact(std::span(record).first(record_size), FieldName("record of bone", index)));
            kadrun::Bone bone;
            bone.name = clean_name(names[index]);
            bone.parent = kadrun::load_le<std::int32_t>(record.data());
            const std::byte* at = record.data() + 4;
            if (world) {
                bone.world_position = load_vector3(at);
                bone.world_rotation = load_quaternion(at + 12);
                at += 28;
            }
            if (local) {
                bone.local_position = load_vector3(at);
                bone.local_rotation = load_quaternion(at + 12);
                at += 28;
            }
            if (scale) bone.scale = load_vector3(at);
            bones.push_back(std::move(bone));
        }
        return bones;
    }

    kadrun::Result<std::vector<Mesh>> read_meshes() {
        KADRUN_TRY(reader_.check_count(header_.mesh_count(), MeshHeader::size, "meshes"));
        std::vector<Mesh> meshes;
        // Checked against the file above; mapped in at once, as the meshes fill it in full.
        kadrun::prepare_to_fill(meshes, header_.mesh_count());
        for (std::uint32_t index = 0; index < header_.mesh_count(); ++index) {
            KADRUN_TRY_ASSIGN(Mesh mesh, read_mesh(index));
            meshes.push_back(std::move(mesh));
        }
        return meshes;
    }

    kadrun::Result<Mesh> read_mesh(std::uint32_t index) {
        KADRUN_TRY_ASSIGN(const MeshHeader header, read_header<MeshHeader>(reader_, FieldName("header of mesh", index)));

        Mesh mesh;
        mesh.vertices = VertexBuffer(header.uv_layers(), header.weights_per_vertex(),
                                     (header_.mesh_flags() & mesh_flag::colors) != 0);
        if (header.vertex_count() > 0) KADRUN_TRY(read_vertices(mesh.vertices, header, index));
        KADRUN_TRY(read_faces(mesh, header, index));

        std::array<std::byte, 4 * 255> material_bytes;
        const std::size_t material_size = 4 * std::size_t{header.uv_layers()};
        KADRUN_TRY(reader_.read_exact(std::span(material_bytes).first(material_size),
                                      FieldName("material indices of mesh", index)));
        mesh.material_indices.reserve(header.uv_layers());
        for (std::size_t layer = 0; layer < header.uv_layers(); ++layer)
            mesh.material_indices.push_back(kadrun::load_le<std::int32_t>(material_bytes.data() + 4 * layer));
        return mesh;
    }

    // The file holds each attribute for all vertices in turn, as the buffer's columns do:
    // positions, normals and colours are read straight into their columns; UV layers and
    // weight slots, interleaved per vertex in the file, are spread over theirs.
    kadrun::Result<void> read_vertices(VertexBuffer& vertices, const MeshHeader& header, std::uint32_t mesh) {
        const std::uint32_t count = header.vertex_count();
        const std::size_t layers = header.uv_layers();
        const std::size_t uv_size = VertexBuffer::uv_size * layers;
        const bool normals = header_.mesh_flags() & mesh_flag::normals;
        const bool colors = vertices.colors();
        const std::size_t index_width = sized_index_width(header_.bone_count());
        const std::size_t slots = header.weights_per_vertex();
        const std::size_t weight_record = (index_width + 4) * slots;
        const std::size_t file_bytes_per_vertex =
            12 + uv_size + (normals ? 12 : 0) + (colors ? 4 : 0) + weight_record;
        KADRUN_TRY(reader_.check_count(count, file_bytes_per_vertex, FieldName("vertices of mesh", mesh)));

        // Every column is read in full below, but for normals that the file leaves out.
        vertices.append_unfilled(count, pool_.get());
        using kadrun::VertexAttribute;
        KADRUN_TRY(reader_.read_exact(vertices.mutable_column(VertexAttribute::Position), FieldName("positions of mesh", mesh)));
        if (layers == 1) {
            KADRUN_TRY(reader_.read_exact(vertices.mutable_column(VertexAttribute::Uv, 0), FieldName("UVs of mesh", mesh)));
        } else if (layers > 1) {
            std::byte* const first_layer = vertices.mutable_column(VertexAttribute::Uv, 0).data();
            const std::size_t layer_step = vertices.mutable_column(VertexAttribute::Uv, 1).data() - first_layer;
            KADRUN_TRY(reader_.read_records(count, uv_size, FieldName("UVs of mesh", mesh),
                                            [&](const std::byte* record, std::uint64_t vertex, std::uint64_t) {
                std::byte* out = first_layer + vertex * VertexBuffer::uv_size;
                for (std::size_t layer = 0; layer < layers; ++layer, out += layer_step, record += VertexBuffer::uv_size)
                    std::memcpy(out, record, VertexBuffer::uv_size);
            }));
        }
        const std::span<std::byte> normal_column = vertices.mutable_column(VertexAttribute::Normal);
        if (normals)
            KADRUN_TRY(reader_.read_exact(normal_column, FieldName("normals of mesh", mesh)));
        else
            std::memset(normal_column.data(), 0, normal_column.size());
        if (colors)
            KADRUN_TRY(reader_.read_exact(vertices.mutable_column(VertexAttribute::Color), FieldName("colours of mesh", mesh)));
        if (weight_record > 0) {
            std::byte* bones = vertices.mutable_column(VertexAttribute::WeightBone).data();
            std::byte* weights = vertices.mutable_column(VertexAttribute::WeightValue).data();
            KADRUN_TRY(reader_.read_records(count, weight_record, FieldName("weights of mesh", mesh),
                                            [&](const std::byte* record, std::uint64_t, std::uint64_t) {
                for (std::size_t s = 0; s < slots; ++s, record += index_width + 4, bones += 2, weights += 4) {
                    // Bone indices are kept to their low 16 bits.
                    kadrun::store_le(bones, static_cast<std::uint16_t>(load_sized(record, index_width)));
                    std::memcpy(weights, record + index_width, 4);
                }
            }));
        }
        return kadrun::success();
    }

    kadrun::Result<void> read_faces(Mesh& mesh, const MeshHeader& header, std::uint32_t index) {
        const std::size_t width = sized_index_width(header.vertex_count());
        const FieldName what("faces of mesh", index);
        KADRUN_TRY(reader_.check_count(header.face_count(), 3 * width, what));
        std::uint32_t* out = mesh.faces.append_unfilled(header.face_count(), pool_.get()).data();
        // The buffer holds each face wound the other way round: c, b, a.
        return reader_.read_records(header.face_count(), 3 * width, what, [&](const std::byte* record, std::uint64_t, std::uint64_t) {
            out[0] = load_sized(record + 2 * width, width);
            out[1] = load_sized(record + width, width);
            out[2] = load_sized(record, width);
            out += 3;
        });
    }

    kadrun::Result<std::vector<kadrun::Material>> read_materials() {
        const std::uint32_t count = header_.material_count();
        // A name, the skipped byte and three texture names: at least five bytes.
        KADRUN_TRY(reader_.check_count(count, 5, "materials"));
        std::vector<kadrun::Material> materials;
        kadrun::prepare_to_fill(materials, count);
        for (std::uint32_t index = 0; index < count; ++index) {
            kadrun::Material material;
            KADRUN_TRY_ASSIGN(const std::string name, reader_.read_cstring(FieldName("name of material", index)));
            material.name = clean_name(name);
            KADRUN_TRY(reader_.skip(1, FieldName("lead byte of material", index)));
            static constexpr std::array<std::pair<kadrun::MaterialTextureUsage, std::string_view>, 3> slots = {{
                {kadrun::MaterialTextureUsage::Albedo, "albedo texture of material"},
                {kadrun::MaterialTextureUsage::Normal, "normal texture of material"},
                {kadrun::MaterialTextureUsage::Specular, "specular texture of material"},
            }};
            for (const auto& [usage, what] : slots) {
                KADRUN_TRY_ASSIGN(std::string file_name, reader_.read_cstring(FieldName(what, index)));
                if (!file_name.empty()) material.textures.push_back({std::move(file_name), usage});
            }
            materials.push_back(std::move(material));
        }
        return materials;
    }

    // The block is optional (see probe_blend_block); once its signature matched, every
    // failure is an error.
    kadrun::Result<void> read_blend_block(Model& model) {
        KADRUN_TRY_ASSIGN(const bool present, reader_.probe_blend_block());
        if (!present) return kadrun::success();

        KADRUN_TRY_ASSIGN(const std::uint64_t name_count, reader_.read_u64("blend-shape name count"));
        KADRUN_TRY_ASSIGN(std::vector<std::string> texts,
                          reader_.read_cstrings(name_count, 1, "blend-shape names", "blend-shape name"));
        // Each name is held once, however many meshes the shape moves.
        const std::vector<kadrun::SharedText> names(std::make_move_iterator(texts.begin()),
                                                    std::make_move_iterator(texts.end()));

        // Shape index -> position among the current mesh's shapes; shapes of one mesh
        // keep the order in which their index first appears.
        std::vector<std::uint32_t> slot_of_shape(names.size(), no_slot);
        std::vector<std::uint32_t> mesh_shapes;
        for (std::size_t mesh = 0; mesh < model.meshes.size(); ++mesh) {
            KADRUN_TRY(read_mesh_blend_entries(model, mesh, names, slot_of_shape, mesh_shapes));
            for (const std::uint32_t shape : mesh_shapes) slot_of_shape[shape] = no_slot;
            mesh_shapes.clear();
        }
        return kadrun::success();
    }

    kadrun::Result<void> read_mesh_blend_entries(Model& model, std::size_t mesh,
                                                 const std::vector<kadrun::SharedText>& names,
                                                 std::vector<std::uint32_t>& slot_of_shape,
                                                 std::vector<std::uint32_t>& mesh_shapes) {
        const VertexBuffer& vertices = model.meshes[mesh].vertices;
        const std::size_t first = model.blend_shapes.size();
        const FieldName what("blend-shape entries of mesh", mesh);
        constexpr std::size_t entry_size = 4 + 12;
        for (std::size_t vertex = 0, count = vertices.vertex_count(); vertex < count; ++vertex) {
            KADRUN_TRY_ASSIGN(const std::uint32_t entries, reader_.read_u32(what));
            if (entries == 0) continue;
            KADRUN_TRY(reader_.check_count(entries, entry_size, what));
            KADRUN_TRY(reader_.read_records(entries, entry_size, what,
                                    [&](const std::byte* entry, std::uint64_t, std::uint64_t offset) -> kadrun::Result<void> {
                const std::uint32_t shape = kadrun::load_le<std::uint32_t>(entry);
                if (shape >= names.size())
                    return reader_.error_at(kadrun::ErrorKind::InvalidData, offset, what,
                                            "shape index " + std::to_string(shape) + " of vertex " +
                                                std::to_string(vertex) + " is not below the name count " +
                                                std::to_string(names.size()));
                const Vector3 offset_by = load_vector3(entry + 4);
                if (is_small(offset_by)) return kadrun::success();
                std::uint32_t& slot = slot_of_shape[shape];
                if (slot == no_slot) {
                    if (mesh_shapes.size() >= no_slot)
                        return reader_.error_at(kadrun::ErrorKind::LimitExceeded, offset, what,
                                                "too many blend shapes in one mesh");
                    slot = static_cast<std::uint32_t>(mesh_shapes.size());
                    mesh_shapes.push_back(shape);
                    model.blend_shapes.push_back(kadrun::BlendShape{
                        .name = names[shape],
                        .base_mesh = mesh,
                        .vertex_indices = {},
                        .vertex_positions = {},
                        .target_weight_scale = 1.0f,
                    });
                }
                kadrun::BlendShape& target = model.blend_shapes[first + slot];
                const Vector3 base = vertices.position(vertex);
                target.vertex_indices.push_back(static_cast<std::uint32_t>(vertex));
                target.vertex_positions.push_back(
                    Vector3{base.x + offset_by.x, base.y + offset_by.y, base.z + offset_by.z});
                return kadrun::success();
            }));
        }
        return kadrun::success();
    }

    // Marks a shape index that the current mesh has not used yet.
    static constexpr std::uint32_t no_slot = std::numeric_limits<std::uint32_t>::max();

    BufferedFileReader& reader_;
    Header header_{};
    // The columns and faces of small meshes share its chunks.
    std::shared_ptr<kadrun::SmallBlockPool> pool_ = kadrun::SmallBlockPool::create();
};

}  // namespace

kadrun::Result<Model> read_model(BufferedFileReader& reader) { return FormeldReader(reader).read(); }

kadrun::Result<Model> read_model(std::string_view path) { return run_on_file<FormeldReader>(path); }

kadrun::Result<Model> read_model(std::span<const std::byte> bytes, std::string label) {
    return run_on_memory<FormeldReader>(bytes, std::move(label));
}

}  // namespace torvex::formeld
