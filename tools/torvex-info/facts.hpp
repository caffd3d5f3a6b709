#pragma once
// What a user wants to know about a source file at a glance, gathered from the scaled
// animation or model that the route's reader gave.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kadrun/animation.hpp"
#include "kadrun/math.hpp"
#include "kadrun/model.hpp"
#include "torvex/movala.hpp"

namespace torvex_info {

struct CurveTotals {
    std::uint64_t curves = 0;
    std::uint64_t keys = 0;
};

struct AnimationFacts {
    float framerate = 0;
    bool looping = false;
    std::optional<torvex::movala::HeaderFacts> header;  // frame count, type, bones
    CurveTotals translation, rotation, scale, blend_shape_weight;
    std::optional<std::uint32_t> first_frame, last_frame;  // over every key of every curve
    std::uint64_t note_texts = 0;  // distinct texts
    std::uint64_t notes = 0;       // frames marked
    std::uint64_t curve_mode_overrides = 0;
};

struct MeshFacts {
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::uint64_t uv_layers = 0;
    std::uint64_t weights_per_vertex = 0;
    bool colours = false;
    std::optional<std::int64_t> material;  // the first UV layer's, when not negative
};

struct TextureFacts {
    std::string usage;  // "albedo", "normal", "specular", ...
    std::string file_name;
};

struct MaterialFacts {
    std::string name;
    std::vector<TextureFacts> textures;
};

struct BlendShapeFacts {
    std::string name;
    std::uint64_t base_mesh = 0;
    std::uint64_t vertices = 0;
};

struct ModelFacts {
    std::uint64_t bones = 0;
    std::uint64_t bones_with_world = 0;  // world position and rotation
    std::uint64_t bones_with_local = 0;  // local position and rotation
    std::uint64_t bones_with_scale = 0;
    std::vector<MeshFacts> meshes;
    std::vector<MaterialFacts> materials;
    std::vector<BlendShapeFacts> blend_shapes;
    // Of every vertex position, after the scale; NaN components are left out. None when
    // there is no vertex.
    std::optional<kadrun::Vector3> bounds_min, bounds_max;
};

AnimationFacts animation_facts(const kadrun::Animation& animation,
                               const std::optional<torvex::movala::HeaderFacts>& header);
ModelFacts model_facts(const kadrun::Model& model);

// The words for an animation type: "layered", "relative" or "absolute".
std::string_view animation_type_name(std::uint8_t type) noexcept;

}  // namespace torvex_info
