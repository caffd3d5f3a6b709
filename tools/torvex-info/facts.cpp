/*
 * Reduces a scaled animation or model to counts and ranges for the summary. animation_facts
 * tallies curves and keys per attribute and counts notification curves as note texts and marked
 * frames. It also spans the first to last frame over every key. model_facts counts bones by the
 * transforms they carry, records each mesh's sizes and first material index, and builds one
 * bounding box across all meshes. It also copies texture slots and blend shape sizes.
 */
#include "facts.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kadrun/model_file_type_nexa.hpp"

namespace torvex_info {
namespace {

// The slot name the export gives a texture of this usage, or "extra" for the usages it
// numbers by position.
std::string usage_name(kadrun::MaterialTextureUsage usage) {
    const std::string_view slot = kadrun::model_file_type_nexa::texture_slot_name(usage);
    return slot.empty() ? std::string("extra") : std::string(slot);
}

// Grows the range [low, high] to include value; an empty range starts at value. NaN is skipped
// because min and max give order-dependent results when one argument is NaN.
void widen(std::optional<float>& low, std::optional<float>& high, float value) {
    if (std::isnan(value)) return;
    low = low ? std::min(*low, value) : value;
    high = high ? std::max(*high, value) : value;
}

}  // namespace

std::string_view animation_type_name(std::uint8_t type) noexcept {
    // Any type other than 1 or 2, including 0 and unknown values, reads as "absolute".
    return type == 1 ? "layered" : type == 2 ? "relative" : "absolute";
}

AnimationFacts animation_facts(const kadrun::Animation& animation,
                               const std::optional<torvex::movala::HeaderFacts>& header) {
    using kadrun::CurveAttribute;
    AnimationFacts facts;
    facts.framerate = animation.framerate;
    facts.looping = animation.looping;
    facts.header = header;
    facts.curve_mode_overrides = animation.curve_mode_overrides.size();
    for (const kadrun::Curve& curve : animation.curves) {
        CurveTotals* totals = nullptr;
        switch (curve.attribute) {
            case CurveAttribute::Translation: totals = &facts.translation; break;
            case CurveAttribute::Rotation: totals = &facts.rotation; break;
            case CurveAttribute::Scale: totals = &facts.scale; break;
            case CurveAttribute::BlendShape: totals = &facts.blend_shape_weight; break;
            // Notification curves add to note_texts and notes instead of a CurveTotals. Their keys
            // still widen the frame range below.
            case CurveAttribute::Notification:
                ++facts.note_texts;
                facts.notes += curve.keyframes.size();
                break;
            case CurveAttribute::Visibility: break;  // no source format has them
        }
        if (totals != nullptr) {
            ++totals->curves;
            totals->keys += curve.keyframes.size();
        }
        // Keys of every curve, Visibility included, set the range; when no curve has a key, both
        // ends stay empty.
        for (const std::uint32_t frame : curve.keyframes.frames()) {
            facts.first_frame = facts.first_frame ? std::min(*facts.first_frame, frame) : frame;
            facts.last_frame = facts.last_frame ? std::max(*facts.last_frame, frame) : frame;
        }
    }
    return facts;
}

ModelFacts model_facts(const kadrun::Model& model) {
    ModelFacts facts;
    facts.bones = model.skeleton.bones.size();
    for (const kadrun::Bone& bone : model.skeleton.bones) {
        // Each bool adds 0 or 1, so a bone counts only when both its position and its rotation
        // exist in that space.
        facts.bones_with_world += bone.world_position && bone.world_rotation;
        facts.bones_with_local += bone.local_position && bone.local_rotation;
        facts.bones_with_scale += bone.scale.has_value();
    }
    std::optional<float> low[3], high[3];
    for (const kadrun::Mesh& mesh : model.meshes) {
        const kadrun::VertexBuffer& vertices = mesh.vertices;
        MeshFacts& out = facts.meshes.emplace_back();
        out.vertices = vertices.vertex_count();
        out.triangles = mesh.faces.face_count();
        out.uv_layers = vertices.uv_layers();
        out.weights_per_vertex = vertices.maximum_influence();
        out.colours = vertices.colors();
        // Only the first entry of material_indices is kept, and a negative value leaves material
        // empty.
        if (!mesh.material_indices.empty() && mesh.material_indices.front() >= 0)
            out.material = mesh.material_indices.front();
        for (std::size_t v = 0; v < vertices.vertex_count(); ++v) {
            const kadrun::Vector3 p = vertices.position(v);
            widen(low[0], high[0], p.x);
            widen(low[1], high[1], p.y);
            widen(low[2], high[2], p.z);
        }
    }
    // Bounds exist only when every axis saw at least one non-NaN value. Example: vertices (0,1,2)
    // and (3,-1,NaN) give a min of (0,-1,2) and a max of (3,1,2).
    if (low[0] && low[1] && low[2]) {
        facts.bounds_min = kadrun::Vector3{*low[0], *low[1], *low[2]};
        facts.bounds_max = kadrun::Vector3{*high[0], *high[1], *high[2]};
    }
    for (const kadrun::Material& material : model.materials) {
        MaterialFacts& out = facts.materials.emplace_back();
        out.name = material.name;
        for (const kadrun::MaterialTexture& texture : material.textures)
            out.textures.push_back({usage_name(texture.usage), texture.file_name});
    }
    for (const kadrun::BlendShape& shape : model.blend_shapes)
        facts.blend_shapes.push_back({shape.name.str(), shape.base_mesh, shape.vertex_indices.size()});
    return facts;
}

}  // namespace torvex_info
