#include "torvex/formeld.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "torvex/clean_name.hpp"
#include "torvex/field_name.hpp"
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
using kadrun::VertexAttribute;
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
            // The skipped byte and the record, taken together when the buffer holds both.
            if (const std::byte* bytes = reader_.take_buffered(1 + record_size)) {
                std::memcpy(record.data(), bytes + 1, record_size);
            } else {
                KADRUN_TRY(reader_.skip(1, FieldName("lead byte of bone", index)));
                KADRUN_TRY(reader_.read_exact(std::span(record).first(record_size), FieldName("record of bone", index)));
            }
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
            // The array is fresh memory: the lines a few meshes ahead are fetched while
            // this one is decoded, rather than when it is stored.
            if (header_.mesh_count() - index > mesh_prefetch_distance)
                __builtin_prefetch(meshes.data() + index + mesh_prefetch_distance, 1);
            // Filled in place; a mesh that fails to read leaves the whole array unused.
            KADRUN_TRY(read_mesh(index, meshes.emplace_back()));
        }
        return meshes;
    }

    // How many meshes ahead read_meshes fetches the array's memory.
    static constexpr std::uint32_t mesh_prefetch_distance = 4;

    kadrun::Result<void> read_mesh(std::uint32_t index, Mesh& mesh) {
        MeshHeader header;
        if (const std::byte* bytes = reader_.take_buffered(MeshHeader::size)) {
            std::memcpy(header.bytes().data(), bytes, MeshHeader::size);
        } else {
            KADRUN_TRY_ASSIGN(header, read_header<MeshHeader>(reader_, FieldName("header of mesh", index)));
        }
        const MeshLayout layout(header, header_);

        mesh.vertices = VertexBuffer(layout.layers, layout.slots, layout.colors);
        // Most meshes are small and lie in the buffer whole: then every block is there and
        // no count can fail its check, so the mesh is decoded in one step. Otherwise each
        // block is read, and checked, in turn.
        const std::uint64_t body_size = layout.vertex_bytes() + layout.face_bytes() + layout.material_bytes();
        const std::byte* body = body_size <= reader_.remaining() ? reader_.take_buffered(body_size) : nullptr;
        if (body != nullptr) {
            decode_vertices(mesh.vertices, layout, body);
            decode_faces(mesh.faces.append_unfilled(layout.face_count, pool_.get()).data(), layout,
                         body + layout.vertex_bytes(), layout.face_count);
            decode_material_indices(mesh, layout, body + layout.vertex_bytes() + layout.face_bytes());
            return kadrun::success();
        }

        if (layout.vertex_count > 0) KADRUN_TRY(read_vertices(mesh.vertices, layout, index));
        KADRUN_TRY(read_faces(mesh, layout, index));
        std::array<std::byte, 4 * 255> material_bytes;
        KADRUN_TRY(reader_.read_exact(std::span(material_bytes).first(layout.material_bytes()),
                                      FieldName("material indices of mesh", index)));
        decode_material_indices(mesh, layout, material_bytes.data());
        return kadrun::success();
    }

    // How a mesh's blocks lie in the file, from its header and the file's header.
    struct MeshLayout {
        MeshLayout(const MeshHeader& header, const Header& file)
            : vertex_count(header.vertex_count()),
              layers(header.uv_layers()),
              normals((file.mesh_flags() & mesh_flag::normals) != 0),
              colors((file.mesh_flags() & mesh_flag::colors) != 0),
              slots(header.weights_per_vertex()),
              bone_width(sized_index_width(file.bone_count())),
              face_count(header.face_count()),
              face_width(sized_index_width(header.vertex_count())) {}

        std::size_t uv_record() const { return VertexBuffer::uv_size * layers; }
        // A vertex's bone index and weight for each of its slots.
        std::size_t weight_record() const { return (bone_width + 4) * slots; }
        std::size_t bytes_per_vertex() const {
            return 12 + uv_record() + (normals ? 12 : 0) + (colors ? 4 : 0) + weight_record();
        }
        std::uint64_t vertex_bytes() const { return std::uint64_t{vertex_count} * bytes_per_vertex(); }
        std::uint64_t face_bytes() const { return std::uint64_t{face_count} * 3 * face_width; }
        std::size_t material_bytes() const { return 4 * layers; }

        std::uint32_t vertex_count;
        std::size_t layers;
        bool normals;
        bool colors;
        std::size_t slots;
        std::size_t bone_width;
        std::uint32_t face_count;
        std::size_t face_width;
    };

    // The file holds each attribute for all vertices in turn, as the buffer's columns do:
    // positions, normals and colours go straight into their columns; UV layers and
    // weight slots, interleaved per vertex in the file, are spread over theirs.
    struct VertexColumns {
        explicit VertexColumns(VertexBuffer& vertices) : VertexColumns(vertices.mutable_columns(), vertices.vertex_count()) {}
        VertexColumns(const VertexBuffer::MutableColumns& at, std::size_t count)
            : positions(at.position, 12 * count),
              normals(at.normal, 12 * count),
              first_uv_layer(at.uv),
              uv_layer_step(at.uv_layer_step),
              colors(at.color, at.color != nullptr ? VertexBuffer::color_size * count : 0),
              weight_bones(at.weight_bone),
              weight_values(at.weight_value) {}

        std::span<std::byte> positions;
        std::span<std::byte> normals;
        std::byte* first_uv_layer;
        std::size_t uv_layer_step;  // from one layer's column to the next
        std::span<std::byte> colors;
        std::byte* weight_bones;
        std::byte* weight_values;
    };

    // `count` vertices' UV records, from vertex `first` on.
    static void spread_uvs(const VertexColumns& columns, const MeshLayout& layout, const std::byte* records,
                           std::size_t first, std::size_t count) {
        for (std::size_t vertex = first; vertex < first + count; ++vertex) {
            std::byte* out = columns.first_uv_layer + vertex * VertexBuffer::uv_size;
            for (std::size_t layer = 0; layer < layout.layers; ++layer) {
                std::memcpy(out, records, VertexBuffer::uv_size);
                out += columns.uv_layer_step;
                records += VertexBuffer::uv_size;
            }
        }
    }

    // `count` vertices' weight records, from vertex `first` on. Bone indices are kept to
    // their low 16 bits.
    static void spread_weights(const VertexColumns& columns, const MeshLayout& layout, const std::byte* records,
                               std::size_t first, std::size_t count) {
        std::byte* bones = columns.weight_bones + 2 * layout.slots * first;
        std::byte* weights = columns.weight_values + 4 * layout.slots * first;
        for (std::size_t slot = 0, slots = layout.slots * count; slot < slots; ++slot) {
            kadrun::store_le(bones, static_cast<std::uint16_t>(load_sized(records, layout.bone_width)));
            std::memcpy(weights, records + layout.bone_width, 4);
            records += layout.bone_width + 4;
            bones += 2;
            weights += 4;
        }
    }

    // Every vertex block of the mesh from `bytes`, which hold them all.
    void decode_vertices(VertexBuffer& vertices, const MeshLayout& layout, const std::byte* bytes) {
        const std::size_t count = layout.vertex_count;
        if (count == 0) return;
        vertices.append_unfilled(count, pool_.get());
        const VertexColumns columns(vertices);
        std::memcpy(columns.positions.data(), bytes, columns.positions.size());
        bytes += columns.positions.size();
        spread_uvs(columns, layout, bytes, 0, count);
        bytes += count * layout.uv_record();
        if (layout.normals) {
            std::memcpy(columns.normals.data(), bytes, columns.normals.size());
            bytes += columns.normals.size();
        } else {
            std::memset(columns.normals.data(), 0, columns.normals.size());
        }
        if (layout.colors) {
            std::memcpy(columns.colors.data(), bytes, columns.colors.size());
            bytes += columns.colors.size();
        }
        spread_weights(columns, layout, bytes, 0, count);
    }

    // The vertex blocks read one by one, each checked; the errors name the block.
    kadrun::Result<void> read_vertices(VertexBuffer& vertices, const MeshLayout& layout, std::uint32_t mesh) {
        const std::uint32_t count = layout.vertex_count;
        KADRUN_TRY(reader_.check_count(count, layout.bytes_per_vertex(), FieldName("vertices of mesh", mesh)));

        // Every column is read in full below, but for normals that the file leaves out.
        vertices.append_unfilled(count, pool_.get());
        const VertexColumns columns(vertices);
        KADRUN_TRY(reader_.read_exact(columns.positions, FieldName("positions of mesh", mesh)));
        if (layout.layers == 1)
            KADRUN_TRY(reader_.read_exact(vertices.mutable_column(VertexAttribute::Uv, 0), FieldName("UVs of mesh", mesh)));
        else if (layout.layers > 1)
            KADRUN_TRY(reader_.read_records(count, layout.uv_record(), FieldName("UVs of mesh", mesh),
                                            [&](const std::byte* record, std::uint64_t vertex, std::uint64_t) {
                spread_uvs(columns, layout, record, static_cast<std::size_t>(vertex), 1);
            }));
        if (layout.normals)
            KADRUN_TRY(reader_.read_exact(columns.normals, FieldName("normals of mesh", mesh)));
        else
            std::memset(columns.normals.data(), 0, columns.normals.size());
        if (layout.colors)
            KADRUN_TRY(reader_.read_exact(columns.colors, FieldName("colours of mesh", mesh)));
        if (layout.weight_record() > 0)
            KADRUN_TRY(reader_.read_records(count, layout.weight_record(), FieldName("weights of mesh", mesh),
                                            [&](const std::byte* record, std::uint64_t vertex, std::uint64_t) {
                spread_weights(columns, layout, record, static_cast<std::size_t>(vertex), 1);
            }));
        return kadrun::success();
    }

    // `count` faces from `records` into `out`, each wound the other way round (c, b, a),
    // as the buffer holds it.
    static void decode_faces(std::uint32_t* out, const MeshLayout& layout, const std::byte* records, std::size_t count) {
        const std::size_t width = layout.face_width;
        for (std::size_t face = 0; face < count; ++face, records += 3 * width, out += 3) {
            out[0] = load_sized(records + 2 * width, width);
            out[1] = load_sized(records + width, width);
            out[2] = load_sized(records, width);
        }
    }

    kadrun::Result<void> read_faces(Mesh& mesh, const MeshLayout& layout, std::uint32_t index) {
        const FieldName what("faces of mesh", index);
        KADRUN_TRY(reader_.check_count(layout.face_count, 3 * layout.face_width, what));
        std::uint32_t* out = mesh.faces.append_unfilled(layout.face_count, pool_.get()).data();
        return reader_.read_records(layout.face_count, 3 * layout.face_width, what,
                                    [&](const std::byte* record, std::uint64_t, std::uint64_t) {
            decode_faces(out, layout, record, 1);
            out += 3;
        });
    }

    static void decode_material_indices(Mesh& mesh, const MeshLayout& layout, const std::byte* bytes) {
        mesh.material_indices.reserve(layout.layers);
        for (std::size_t layer = 0; layer < layout.layers; ++layer)
            mesh.material_indices.push_back(kadrun::load_le<std::int32_t>(bytes + 4 * layer));
    }

    kadrun::Result<std::vector<kadrun::Material>> read_materials() {
        const std::uint32_t count = header_.material_count();
        // A name, the skipped byte and three texture names: at least five bytes.
        KADRUN_TRY(reader_.check_count(count, 5, "materials"));
        std::vector<kadrun::Material> materials;
        kadrun::prepare_to_fill(materials, count);
        for (std::uint32_t index = 0; index < count; ++index) {
            kadrun::Material material;
            if (const std::optional<std::string_view> name = reader_.take_buffered_cstring()) {
                material.name = clean_name(*name);
            } else {
                KADRUN_TRY_ASSIGN(const std::string read_name, reader_.read_cstring(FieldName("name of material", index)));
                material.name = clean_name(read_name);
            }
            KADRUN_TRY(reader_.skip(1, FieldName("lead byte of material", index)));
            static constexpr std::array<std::pair<kadrun::MaterialTextureUsage, std::string_view>, 3> slots = {{
                {kadrun::MaterialTextureUsage::Albedo, "albedo texture of material"},
                {kadrun::MaterialTextureUsage::Normal, "normal texture of material"},
                {kadrun::MaterialTextureUsage::Specular, "specular texture of material"},
            }};
            for (const auto& [usage, what] : slots) {
                KADRUN_TRY_ASSIGN(std::string file_name, read_text(what, index));
                if (file_name.empty()) continue;
                // Room for every slot at once: growing one at a time would cost two more heap blocks.
                if (material.textures.empty()) material.textures.reserve(slots.size());
                material.textures.push_back({std::move(file_name), usage});
            }
            materials.push_back(std::move(material));
        }
        return materials;
    }

    // A string named `what` and `index` in messages; the name is composed only when the
    // string is not simply there in the buffer.
    kadrun::Result<std::string> read_text(std::string_view what, std::uint32_t index) {
        if (const std::optional<std::string_view> text = reader_.take_buffered_cstring()) return std::string(*text);
        return reader_.read_cstring(FieldName(what, index));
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
        constexpr std::size_t entry_size = 4 + 12;
        for (std::size_t vertex = 0, count = vertices.vertex_count(); vertex < count; ++vertex) {
            // Most vertices have no entries: their count is taken from the buffer without
            // naming the field.
            std::uint32_t entries = 0;
            if (const std::byte* bytes = reader_.take_buffered(4)) {
                entries = kadrun::load_le<std::uint32_t>(bytes);
            } else {
                KADRUN_TRY_ASSIGN(entries, reader_.read_u32(FieldName("blend-shape entries of mesh", mesh)));
            }
            if (entries == 0) continue;
            const FieldName what("blend-shape entries of mesh", mesh);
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
