/*
 * Reads the "anim" node of a Nexa file into the views that the plot is drawn from: the frame rate,
 * the looping flag, each "curv" child as a CurveView and each "ntif" child as a NoteView. The
 * views point into the node's properties rather than copying the keys. Any missing or mistyped
 * required property comes back as a fault at its place in the file.
 */
#include "animation_view.hpp"

#include <algorithm>
#include <string>

namespace kadrun::nexa_render {
namespace {

using kadrun::nexa_check::NexaKind;

// Frame numbers are accepted only in integer kinds.
constexpr std::initializer_list<NexaKind> frame_kinds{NexaKind::Byte, NexaKind::Short, NexaKind::Integer32};

// The property must be a string property and hold at least one string; only the first string is
// used.
kadrun::Result<std::string_view> one_string(const Source& source, std::string_view name) {
    KADRUN_TRY_ASSIGN(const auto* property, source.require(name, {NexaKind::String}));
    if (property->count == 0)
        return source.fault_at(*property, "property \"" + std::string(name) + "\" holds no value");
    return property->strings().front();
}

kadrun::Result<CurveView> read_curve(std::string_view file, const PlacedNode& node) {
    const Source source{file, node};
    CurveView curve;
    KADRUN_TRY_ASSIGN(curve.name, one_string(source, "nn"));
    KADRUN_TRY_ASSIGN(curve.key_property, one_string(source, "kp"));
    KADRUN_TRY_ASSIGN(curve.frames, source.require("kb", frame_kinds));
    KADRUN_TRY_ASSIGN(curve.values,
                      source.require("kv", {NexaKind::Byte, NexaKind::Short, NexaKind::Integer32, NexaKind::Float,
                                            NexaKind::Vector2, NexaKind::Vector3, NexaKind::Vector4}));
    curve.key_count = curve.paired() ? curve.frames->count : 0;
    return curve;
}

kadrun::Result<NoteView> read_note(std::string_view file, const PlacedNode& node) {
    const Source source{file, node};
    NoteView note;
    KADRUN_TRY_ASSIGN(note.text, one_string(source, "n"));
    KADRUN_TRY_ASSIGN(note.frames, source.require("kb", frame_kinds));
    return note;
}

}  // namespace

// Integer kinds report zero floats, and each of their values still counts as one component.
std::size_t CurveView::components() const {
    const std::size_t floats = kadrun::nexa_check::nexa_kind_components(values->kind);
    return floats == 0 ? 1 : floats;
}

float CurveView::value(std::uint32_t key, std::size_t component) const {
    // Integer values are read whole and converted to float, and component is not used for them.
    if (kadrun::nexa_check::nexa_kind_components(values->kind) == 0) return static_cast<float>(values->integer_at(key));
    return values->float_at(key, component);
}

kadrun::Result<AnimationView> read_animation_view(std::string_view file, const PlacedNode& anim) {
    const Source source{file, anim};
    AnimationView animation;
    KADRUN_TRY_ASSIGN(const auto* frame_rate, source.require("fr", {NexaKind::Float}));
    if (frame_rate->count == 0) return source.fault_at(*frame_rate, "property \"fr\" holds no value");
    animation.frame_rate = frame_rate->float_at(0);
    KADRUN_TRY_ASSIGN(const auto* looping, source.optional("lo", {NexaKind::Byte}));
    // The animation loops only when "lo" is present, holds a value and its first byte is non-zero;
    // a missing or empty "lo" means not looping.
    animation.looping = looping && looping->count > 0 && looping->integer_at(0) != 0;
    for (const auto& node : children_named(anim, "curv")) {
        KADRUN_TRY_ASSIGN(auto curve, read_curve(file, node));
        animation.curves.push_back(curve);
    }
    for (const auto& node : children_named(anim, "ntif")) {
        KADRUN_TRY_ASSIGN(auto note, read_note(file, node));
        animation.notes.push_back(note);
    }
    return animation;
}

}  // namespace kadrun::nexa_render
