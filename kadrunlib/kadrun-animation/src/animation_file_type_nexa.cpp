#include "kadrun/animation_file_type_nexa.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"

namespace kadrun::animation_file_type_nexa {
namespace {

constexpr std::uint32_t anim_identifier = nexa_identifier("anim");
constexpr std::uint32_t curve_identifier = nexa_identifier("curv");
constexpr std::uint32_t notification_identifier = nexa_identifier("ntif");
constexpr std::uint32_t override_identifier = nexa_identifier("CMOV");

// The key property names of the "curv" nodes of one curve, one node per component.
std::span<const std::string_view> key_property_names(CurveAttribute attribute) noexcept {
    static constexpr std::array<std::string_view, 3> translation{"tx", "ty", "tz"};
    static constexpr std::array<std::string_view, 1> rotation{"rq"};
    static constexpr std::array<std::string_view, 3> scale{"sx", "sy", "sz"};
    static constexpr std::array<std::string_view, 1> visibility{"vb"};
    static constexpr std::array<std::string_view, 1> blend_shape{"bs"};
    switch (attribute) {
        case CurveAttribute::Translation: return translation;
        case CurveAttribute::Rotation: return rotation;
        case CurveAttribute::Scale: return scale;
        case CurveAttribute::Visibility: return visibility;
        case CurveAttribute::BlendShape: return blend_shape;
        case CurveAttribute::Notification: break;
    }
    return {};
}

NexaPropertyType key_value_type(CurveAttribute attribute) noexcept {
    switch (attribute) {
        case CurveAttribute::Rotation: return NexaPropertyType::Vector4;
        case CurveAttribute::Visibility: return NexaPropertyType::Byte;
        default: return NexaPropertyType::Float;
    }
}

// The narrowest kind that holds every frame number of the curve.
NexaPropertyType frame_type(std::span<const std::uint32_t> frames) noexcept {
    std::uint32_t largest = 0;
    for (const std::uint32_t frame : frames) largest = std::max(largest, frame);
    return largest < 256 ? NexaPropertyType::Byte
         : largest < 65536 ? NexaPropertyType::Short
                           : NexaPropertyType::Integer32;
}

// Stores each frame number in `Width` bytes; every frame fits, so the narrowing keeps it.
template <class Width>
void store_frames(std::byte* out, std::span<const std::uint32_t> frames) {
    for (const std::uint32_t frame : frames) {
        store_le(out, static_cast<Width>(frame));
        out += sizeof(Width);
    }
}

void push_frames(NexaProperty& property, std::span<const std::uint32_t> frames) {
    std::byte* out = property.append_values(frames.size()).data();
    switch (nexa_element_size(property.type())) {
        case 1: store_frames<std::uint8_t>(out, frames); break;
        case 2: store_frames<std::uint16_t>(out, frames); break;
        default: store_frames<std::uint32_t>(out, frames); break;
    }
}

// Component `component` of every key, in the kind of the curve's attribute. Float and
// Vector4 values are already in file layout in the curve's columns, so the property
// holds the column itself instead of a copy.
void push_values(NexaNode& node, const Curve& curve, std::size_t component) {
    const Keyframes& keys = curve.keyframes;
    KADRUN_CHECK(keys.kind() == keyframe_value_kind(curve.attribute),
                 "keyframe value kind does not match the curve attribute");
    NexaProperty& property = node.create_property(key_value_type(curve.attribute), "kv");
    switch (keys.kind()) {
        case KeyframeValue::Kind::Vector3:
        case KeyframeValue::Kind::Quaternion:
        case KeyframeValue::Kind::Float: {
            const std::size_t column = keys.kind() == KeyframeValue::Kind::Vector3 ? component : 0;
            property.share_values(std::as_bytes(keys.column(column)), keys.shared_column(column));
            break;
        }
        case KeyframeValue::Kind::Bool: {
            std::byte* out = property.append_values(keys.size()).data();
            for (const float shown : keys.column(0)) *out++ = shown != 0.0f ? std::byte{1} : std::byte{0};
            break;
        }
        case KeyframeValue::Kind::None: break;
    }
}

void push_string(NexaNode& node, std::string_view name, std::string_view text) {
    node.create_property(NexaPropertyType::String, name).push_string(text);
}

void push_flag(NexaNode& node, std::string_view name, bool flag) {
    node.create_property(NexaPropertyType::Byte, name).push_byte(flag ? 1 : 0);
}

void add_curve_nodes(NexaNode& anim, const Curve& curve) {
    // Every component node holds the same frame numbers; they share one copy.
    NexaProperty frames(frame_type(curve.keyframes.frames()), "kb");
    push_frames(frames, curve.keyframes.frames());
    const auto names = key_property_names(curve.attribute);
    for (std::size_t component = 0; component < names.size(); ++component) {
        NexaNode& node = anim.create_child(curve_identifier);
        push_string(node, "nn", curve.name);
        push_string(node, "m", curve_mode_text(curve.mode));
        push_string(node, "kp", names[component]);
        node.create_property(frames.type(), "kb").share_values(frames);
        push_values(node, curve, component);
    }
}

void add_notification_node(NexaNode& anim, const Curve& curve) {
    NexaNode& node = anim.create_child(notification_identifier);
    push_string(node, "n", curve.name);
    push_frames(node.create_property(NexaPropertyType::Integer32, "kb"), curve.keyframes.frames());
}

void add_override_node(NexaNode& anim, const CurveModeOverride& curve_override) {
    NexaNode& node = anim.create_child(override_identifier);
    push_string(node, "nn", curve_override.name);
    push_string(node, "m", curve_mode_text(curve_override.mode));
    push_flag(node, "ot", curve_override.override_translations);
    push_flag(node, "or", curve_override.override_rotations);
    push_flag(node, "os", curve_override.override_scales);
}

}  // namespace

std::string_view curve_mode_text(CurveMode mode) noexcept {
    switch (mode) {
        case CurveMode::Absolute: return "absolute";
        case CurveMode::Layered: return "additive";
        case CurveMode::Relative: return "relative";
    }
    return "absolute";
}

NexaNode to_nexa_tree(const Animation& animation) {
    NexaNode root = NexaNode::root();
    NexaNode& anim = root.create_child(anim_identifier);
    anim.create_property(NexaPropertyType::Float, "fr").push_float(animation.framerate);
    push_flag(anim, "lo", animation.looping);

    // Node creation order fixes every hash: curves, then notification tracks, then overrides.
    for (const Curve& curve : animation.curves)
        if (curve.attribute != CurveAttribute::Notification) add_curve_nodes(anim, curve);
    for (const Curve& curve : animation.curves)
        if (curve.attribute == CurveAttribute::Notification) add_notification_node(anim, curve);
    for (const CurveModeOverride& curve_override : animation.curve_mode_overrides)
        add_override_node(anim, curve_override);
    return root;
}

Result<void> to_nexa(const Animation& animation, std::string_view output_path) {
    const NexaNode root = to_nexa_tree(animation);
    return write_nexa_file(output_path, std::span<const NexaNode>(&root, 1));
}

}  // namespace kadrun::animation_file_type_nexa
