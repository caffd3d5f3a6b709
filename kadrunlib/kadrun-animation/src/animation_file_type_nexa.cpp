#include "kadrun/animation_file_type_nexa.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

void push_frames(NexaProperty property, std::span<const std::uint32_t> frames) {
    if (frames.empty()) return;
    std::byte* out = property.append_values(frames.size()).data();
    switch (nexa_element_size(property.type())) {
        case 1: store_frames<std::uint8_t>(out, frames); break;
        case 2: store_frames<std::uint16_t>(out, frames); break;
        default: store_frames<std::uint32_t>(out, frames); break;
    }
}

// Whether the values of a curve's keys are already in file layout in its columns: Float
// and Vector4 values are, so a property holds the column itself instead of a copy,
// however short. The keys of many curves share one block, which the tree then holds once.
bool holds_columns(KeyframeValue::Kind kind) noexcept {
    return kind == KeyframeValue::Kind::Vector3 || kind == KeyframeValue::Kind::Quaternion ||
           kind == KeyframeValue::Kind::Float;
}

// The column of component `component` of every key, for a curve that `holds_columns`.
std::span<const std::byte> held_column(const Keyframes& keys, std::size_t component) {
    return std::as_bytes(keys.column(keys.kind() == KeyframeValue::Kind::Vector3 ? component : 0));
}

// Component `component` of every key, in the kind of the curve's attribute.
NexaProperty push_values(NexaNode node, const Curve& curve, std::size_t component) {
    const Keyframes& keys = curve.keyframes;
    KADRUN_CHECK(keys.kind() == keyframe_value_kind(curve.attribute),
                 "keyframe value kind does not match the curve attribute");
    const NexaProperty property = node.create_property(key_value_type(curve.attribute), "kv");
    if (holds_columns(keys.kind())) {
        property.hold_values(held_column(keys, component), keys.size(), keys.owner());
    } else if (keys.kind() == KeyframeValue::Kind::Bool && !keys.empty()) {
        std::byte* out = property.append_values(keys.size()).data();
        for (const float shown : keys.column(0)) *out++ = shown != 0.0f ? std::byte{1} : std::byte{0};
    }
    return property;
}

// Whether a curve carries the same name, and the same frame numbers, as the curve made
// before it. The curves of one bone follow one another and carry its name, and are often
// keyed on the same frames: such properties are held once. The tree's size is counted
// with the same rule before it is built.
class RepeatTracker {
public:
    struct Repeats {
        bool name;
        bool frames;
    };

    // The animation outlives the tracker, so views of its names and frames stay valid.
    Repeats next(const Curve& curve) noexcept {
        const std::span<const std::uint32_t> frames = curve.keyframes.frames();
        const Repeats repeats{started_ && same(name_, curve.name.view()), started_ && same(frames_, frames)};
        started_ = true;
        name_ = curve.name.view();
        frames_ = frames;
        return repeats;
    }

private:
    // The curves of one bone share its name's text, so most equal names are one text; a
    // short name and a few frame numbers are compared in place rather than through a
    // library call.
    static bool same(std::string_view left, std::string_view right) noexcept {
        if (left.size() != right.size()) return false;
        if (left.data() == right.data()) return true;
        if (left.size() > 16) return left == right;
        for (std::size_t at = 0; at < left.size(); ++at)
            if (left[at] != right[at]) return false;
        return true;
    }
    static bool same(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) noexcept {
        if (left.size() != right.size()) return false;
        if (left.size() > 8) return std::ranges::equal(left, right);
        for (std::size_t at = 0; at < left.size(); ++at)
            if (left[at] != right[at]) return false;
        return true;
    }

    bool started_ = false;
    std::string_view name_;
    std::span<const std::uint32_t> frames_;
};

void push_flag(NexaNode node, std::string_view name, bool flag) {
    node.create_property(NexaPropertyType::Byte, name).push_byte(flag ? 1 : 0);
}

// Builds the tree, holding once each property that many nodes carry alike: the mode
// texts and key property names of every curve node, and the name and frame numbers of
// the component nodes of one curve and of curves that repeat them.
class TreeBuilder {
public:
    explicit TreeBuilder(NexaNode anim) : anim_(anim) {}

    void add_curve_nodes(const Curve& curve) {
        const auto names = key_property_names(curve.attribute);
        const RepeatTracker::Repeats repeats = repeats_.next(curve);
        add_first_curve_node(curve, repeats, names[0]);
        const NexaProperty name = *name_;
        const NexaProperty frames = *frames_;
        const NexaProperty mode = *modes_[static_cast<std::size_t>(curve.mode)];
        for (std::size_t component = 1; component < names.size(); ++component) {
            const std::optional<NexaProperty>& key_name = key_names_[static_cast<std::size_t>(curve.attribute)][component];
            if (key_name) {
                add_carrying_node(std::array{name, mode, *key_name, frames}, curve, component);
                continue;
            }
            const NexaNode node = anim_.create_child(curve_identifier);
            node.add_property(name);
            node.add_property(mode);
            add_key_name(node, curve.attribute, component, names[component]);
            node.add_property(frames);
            add_values(node, curve, component);
        }
    }

    void add_notification_node(const Curve& curve) {
        const NexaNode node = anim_.create_child(notification_identifier);
        node.create_property(NexaPropertyType::String, "n").push_shared_string(curve.name);
        push_frames(node.create_property(NexaPropertyType::Integer32, "kb"), curve.keyframes.frames());
    }

    void add_override_node(const CurveModeOverride& curve_override) {
        const NexaNode node = anim_.create_child(override_identifier);
        node.create_property(NexaPropertyType::String, "nn").push_shared_string(curve_override.name);
        add_mode(node, "m", curve_override.mode);
        push_flag(node, "ot", curve_override.override_translations);
        push_flag(node, "or", curve_override.override_rotations);
        push_flag(node, "os", curve_override.override_scales);
    }

private:
    // The first "curv" node of a curve: its name, mode, key property name and frames, each
    // held once where an earlier node made it already, then its values.
    void add_first_curve_node(const Curve& curve, RepeatTracker::Repeats repeats, std::string_view key_property) {
        const std::optional<NexaProperty>& mode = modes_[static_cast<std::size_t>(curve.mode)];
        const std::optional<NexaProperty>& key_name = key_names_[static_cast<std::size_t>(curve.attribute)][0];
        if (repeats.name && repeats.frames && mode && key_name) {
            add_carrying_node(std::array{*name_, *mode, *key_name, *frames_}, curve, 0);
            return;
        }
        const NexaNode first = anim_.create_child(curve_identifier);
        if (repeats.name) {
            first.add_property(*name_);
        } else {
            name_ = first.create_property(NexaPropertyType::String, "nn");
            name_->push_shared_string(curve.name);
        }
        add_mode(first, "m", curve.mode);
        add_key_name(first, curve.attribute, 0, key_property);
        if (repeats.frames) {
            first.add_property(*frames_);
        } else {
            frames_ = first.create_property(frame_type(curve.keyframes.frames()), "kb");
            push_frames(*frames_, curve.keyframes.frames());
        }
        add_values(first, curve, 0);
    }

    // A "curv" node carrying `carried`, then its values. Once a node has made the "kv"
    // property of held values of a kind, the next take their name and kind from it.
    void add_carrying_node(std::span<const NexaProperty> carried, const Curve& curve, std::size_t component) {
        const Keyframes& keys = curve.keyframes;
        const std::optional<NexaProperty>& like = values_like_[static_cast<std::size_t>(keys.kind())];
        if (like && keys.kind() == keyframe_value_kind(curve.attribute)) {
            anim_.create_child(curve_identifier, carried, *like, held_column(keys, component), keys.size(), keys.owner());
            return;
        }
        add_values(anim_.create_child(curve_identifier, carried), curve, component);
    }

    void add_values(NexaNode node, const Curve& curve, std::size_t component) {
        const NexaProperty values = push_values(node, curve, component);
        std::optional<NexaProperty>& like = values_like_[static_cast<std::size_t>(curve.keyframes.kind())];
        if (!like && holds_columns(curve.keyframes.kind())) like = values;
    }

    // The "m" property of a mode, made on the first node that needs it and added to the others.
    void add_mode(NexaNode node, std::string_view name, CurveMode mode) {
        std::optional<NexaProperty>& shared = modes_[static_cast<std::size_t>(mode)];
        if (shared) {
            node.add_property(*shared);
            return;
        }
        shared = node.create_property(NexaPropertyType::String, name);
        shared->push_string(curve_mode_text(mode));
    }

    void add_key_name(NexaNode node, CurveAttribute attribute, std::size_t component, std::string_view text) {
        std::optional<NexaProperty>& shared = key_names_[static_cast<std::size_t>(attribute)][component];
        if (shared) {
            node.add_property(*shared);
            return;
        }
        shared = node.create_property(NexaPropertyType::String, "kp");
        shared->push_string(text);
    }

    NexaNode anim_;
    RepeatTracker repeats_;
    std::optional<NexaProperty> name_;    // of the last curve
    std::optional<NexaProperty> frames_;  // of the last curve
    std::array<std::optional<NexaProperty>, 3> modes_{};
    std::array<std::array<std::optional<NexaProperty>, 3>, 6> key_names_{};
    // A "kv" property of held values, by kind of key value.
    std::array<std::optional<NexaProperty>, 5> values_like_{};
};

// The number of records of the tree, counted before it is built (the shared modes and
// key property names at most).
NexaTreeCapacity tree_capacity(const Animation& animation) {
    NexaTreeCapacity capacity{.nodes = 1, .properties = 2, .property_uses = 2};
    RepeatTracker repeats;
    for (const Curve& curve : animation.curves) {
        if (curve.attribute == CurveAttribute::Notification) {
            capacity.nodes += 1;
            capacity.properties += 2;
            capacity.property_uses += 2;
            continue;
        }
        const RepeatTracker::Repeats repeated = repeats.next(curve);
        const std::size_t components = key_property_names(curve.attribute).size();
        capacity.nodes += components;
        // "nn" and "kb" once unless repeated, "kv" per node
        capacity.properties += (repeated.name ? 0 : 1) + (repeated.frames ? 0 : 1) + components;
        capacity.property_uses += 5 * components;
    }
    capacity.nodes += animation.curve_mode_overrides.size();
    capacity.properties += 4 * animation.curve_mode_overrides.size();
    capacity.property_uses += 5 * animation.curve_mode_overrides.size();
    capacity.properties += 3 + 3 * 6;
    return capacity;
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
    NexaNode root = NexaNode::root(tree_capacity(animation));
    const NexaNode anim = root.create_child(anim_identifier);
    anim.create_property(NexaPropertyType::Float, "fr").push_float(animation.framerate);
    push_flag(anim, "lo", animation.looping);

    // Node creation order fixes every hash: curves, then notification tracks, then overrides.
    TreeBuilder builder(anim);
    std::size_t notifications = 0;
    for (const Curve& curve : animation.curves) {
        if (curve.attribute != CurveAttribute::Notification)
            builder.add_curve_nodes(curve);
        else
            ++notifications;
    }
    // Most animations have no notification track: the curves are not walked again for them.
    if (notifications > 0)
        for (const Curve& curve : animation.curves)
            if (curve.attribute == CurveAttribute::Notification) builder.add_notification_node(curve);
    for (const CurveModeOverride& curve_override : animation.curve_mode_overrides)
        builder.add_override_node(curve_override);
    return root;
}

Result<void> to_nexa(const Animation& animation, std::string_view output_path) {
    const NexaNode root = to_nexa_tree(animation);
    return write_nexa_file(output_path, std::span<const NexaNode>(&root, 1));
}

}  // namespace kadrun::animation_file_type_nexa
