#pragma once
// The in-memory model: a plain value tree. Every part is owned by value, and parts
// refer to one another by index into their arrays. Indices are stored as given; the
// export resolves them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kadrun/math.hpp"
#include "kadrun/shared_text.hpp"
#include "kadrun/small_vector.hpp"
#include "kadrun/vertex_buffer.hpp"

namespace kadrun {

struct Bone {
    std::optional<std::string> name{};  // absent: the export names it kadrun_bone_{index}
    std::int32_t parent = -1;         // kept exactly as the source gives it
    // Each position is exported only together with its rotation.
    std::optional<Vector3> local_position{};
    std::optional<Quaternion> local_rotation{};
    std::optional<Vector3> world_position{};
    std::optional<Quaternion> world_rotation{};
    std::optional<Vector3> scale{};
};

// IK handles and constraints come from no source format read today; they stay
// because the Nexa export writes them ("ikhd" and "cnst" nodes) for models that hold them.
struct IkHandle {
    std::optional<std::string> name{};
    std::uint64_t start_bone = 0;
    std::uint64_t end_bone = 0;
    std::optional<std::uint64_t> target_bone{};
    std::optional<std::uint64_t> pole_vector_bone{};
    std::optional<std::uint64_t> pole_bone{};
    bool use_target_rotation = false;
};

enum class ConstraintType : std::uint8_t {
    Point = 0,
    Orient = 1,
    Scale = 2,
};

struct Constraint {
    std::optional<std::string> name{};
    ConstraintType constraint_type = ConstraintType::Point;
    std::uint64_t constraint_bone = 0;
    std::uint64_t target_bone = 0;
    bool maintain_offset = false;
    bool skip_x = false;
    bool skip_y = false;
    bool skip_z = false;
};

struct Skeleton {
    std::vector<Bone> bones{};
    std::vector<IkHandle> ik_handles{};
    std::vector<Constraint> constraints{};
};

// One material index per UV layer. Meshes have one or two layers as a rule: those are
// held in the mesh itself.
using MaterialIndices = SmallVector<std::int64_t, 2>;

struct Mesh {
    std::optional<std::string> name{};
    VertexBuffer vertices{};
    FaceBuffer faces{};
    // One per UV layer; negative means no material. Only the first is exported.
    MaterialIndices material_indices{};
};

enum class MaterialTextureUsage : std::uint32_t {
    Unknown = 0,  // no role of its own: exported under a generic slot name
    Albedo = 1,
    Diffuse = 2,
    Specular = 3,
    Normal = 4,
    Emissive = 5,
    Gloss = 6,
    Roughness = 7,
    AmbientOcclusion = 8,
    Extra = 9,    // no role of its own: exported under a generic slot name
    Cavity = 10,
};

struct MaterialTexture {
    std::string file_name{};  // exactly as the source gives it
    MaterialTextureUsage usage = MaterialTextureUsage::Unknown;
};

struct Material {
    std::string name{};
    std::vector<MaterialTexture> textures{};
};

// A shape whose name the file gives once may move vertices of many meshes: each mesh's
// shape shares the one name.
struct BlendShape {
    SharedText name{};
    std::uint64_t base_mesh = 0;  // index into Model::meshes
    // Parallel arrays: vertex_positions[k] is the absolute target of vertex_indices[k].
    std::vector<std::uint32_t> vertex_indices{};
    std::vector<Vector3> vertex_positions{};
    float target_weight_scale = 1.0f;
};

struct Model {
    Skeleton skeleton{};
    std::vector<Mesh> meshes{};
    std::vector<BlendShape> blend_shapes{};
    std::vector<Material> materials{};

    // Multiplies every position (vertex positions, blend-shape targets, bone local and
    // world positions) by `factor`. Normals, rotations, bone scales and all other data
    // stay as they are.
    void scale(float factor);
};

}  // namespace kadrun
