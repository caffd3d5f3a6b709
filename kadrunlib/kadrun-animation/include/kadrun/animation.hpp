#pragma once
// One skeletal animation in memory: plain data that travels from a reader through
// `Animation::scale` to an export. Nothing here sorts, merges or evaluates keys; they
// keep the order in which they were read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kadrun/keyframes.hpp"
#include "kadrun/math.hpp"
#include "kadrun/shared_text.hpp"

namespace kadrun {

// What a curve animates; fixes the kind of its keyframe values. No reader makes
// Visibility curves yet; they stay because the Nexa export writes them ("vb" keys).
enum class CurveAttribute : std::uint8_t {
    Translation,   // KeyframeValue::Kind::Vector3
    Rotation,      // KeyframeValue::Kind::Quaternion
    Scale,         // KeyframeValue::Kind::Vector3
    Visibility,    // KeyframeValue::Kind::Bool
    Notification,  // KeyframeValue::Kind::None: the keys only mark frames
    BlendShape,    // KeyframeValue::Kind::Float: the weight of the named shape
};

// How a curve's values are applied.
enum class CurveMode : std::uint8_t { Absolute, Layered, Relative };

// The value kind that every keyframe of a curve with `attribute` carries.
constexpr KeyframeValue::Kind keyframe_value_kind(CurveAttribute attribute) noexcept {
    switch (attribute) {
        case CurveAttribute::Translation:
        case CurveAttribute::Scale: return KeyframeValue::Kind::Vector3;
        case CurveAttribute::Rotation: return KeyframeValue::Kind::Quaternion;
        case CurveAttribute::Visibility: return KeyframeValue::Kind::Bool;
        case CurveAttribute::Notification: return KeyframeValue::Kind::None;
        case CurveAttribute::BlendShape: return KeyframeValue::Kind::Float;
    }
    return KeyframeValue::Kind::None;
}

// One animated attribute of one named target. Names need not be unique; the curves and
// overrides of one bone share its name.
struct Curve {
    SharedText name;
    // All of the kind that `attribute` fixes. The mode and attribute that follow fit in
    // its padding: a large animation holds hundreds of thousands of curves.
    [[no_unique_address]] Keyframes keyframes;
    CurveMode mode = CurveMode::Absolute;
    CurveAttribute attribute = CurveAttribute::Translation;

    Curve(SharedText curve_name, CurveAttribute curve_attribute, CurveMode curve_mode)
        : name(std::move(curve_name)),
          keyframes(keyframe_value_kind(curve_attribute)),
          mode(curve_mode),
          attribute(curve_attribute) {}

    // Appends at the end; never sorts or replaces. The value must be of the attribute's kind.
    void push_keyframe(std::uint32_t frame, KeyframeValue value) { keyframes.push_back(frame, value); }
};
static_assert(sizeof(Curve) <= 48);

// A mode that applies to a target's curves as the three flags say, whatever their own modes.
struct CurveModeOverride {
    SharedText name;
    bool override_translations = false;
    bool override_rotations = false;
    bool override_scales = false;
    CurveMode mode = CurveMode::Absolute;
};

struct Animation {
    float framerate = 0;
    bool looping = false;
    std::vector<Curve> curves;
    std::vector<CurveModeOverride> curve_mode_overrides;

    Animation(float frames_per_second, bool loops) : framerate(frames_per_second), looping(loops) {}

    // Multiplies every Vector3 key of every translation curve by `factor`, component by
    // component; every other curve and value is left alone.
    void scale(float factor) noexcept;
};

}  // namespace kadrun
