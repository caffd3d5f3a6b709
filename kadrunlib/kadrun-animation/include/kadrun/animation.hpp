#pragma once
// One skeletal animation in memory: plain data that travels from a reader through
// `Animation::scale` to an export. Nothing here sorts, merges or evaluates keys; they
// keep the order in which they were read.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kadrun/check.hpp"
#include "kadrun/math.hpp"

namespace kadrun {

// What a curve animates; fixes the kind of its keyframe values.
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

// A compact tagged value: at most four floats and a tag, never a heap allocation.
class KeyframeValue {
public:
    // g++ takes a scoped enumerator for a shadow of the type alias of the same name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class Kind : std::uint8_t { Vector3, Quaternion, Bool, Float, None };
#pragma GCC diagnostic pop

    static constexpr KeyframeValue of_vector3(kadrun::Vector3 value) noexcept {
        return KeyframeValue(Kind::Vector3, {value.x, value.y, value.z, 0});
    }
    static constexpr KeyframeValue of_quaternion(Quaternion value) noexcept {
        return KeyframeValue(Kind::Quaternion, value);
    }
    static constexpr KeyframeValue of_bool(bool value) noexcept {
        return KeyframeValue(Kind::Bool, {value ? 1.0f : 0.0f, 0, 0, 0});
    }
    static constexpr KeyframeValue of_float(float value) noexcept {
        return KeyframeValue(Kind::Float, {value, 0, 0, 0});
    }
    static constexpr KeyframeValue none() noexcept { return KeyframeValue(Kind::None, {}); }

    constexpr Kind kind() const noexcept { return kind_; }

    // Each accessor requires the matching kind.
    constexpr kadrun::Vector3 vector3() const {
        KADRUN_CHECK(kind_ == Kind::Vector3, "keyframe value is not a Vector3");
        return {data_.x, data_.y, data_.z};
    }
    constexpr Quaternion quaternion() const {
        KADRUN_CHECK(kind_ == Kind::Quaternion, "keyframe value is not a Quaternion");
        return data_;
    }
    constexpr bool boolean() const {
        KADRUN_CHECK(kind_ == Kind::Bool, "keyframe value is not a Bool");
        return data_.x != 0.0f;
    }
    constexpr float number() const {
        KADRUN_CHECK(kind_ == Kind::Float, "keyframe value is not a Float");
        return data_.x;
    }

    friend constexpr bool operator==(const KeyframeValue&, const KeyframeValue&) = default;

private:
    constexpr KeyframeValue(Kind kind, Vector4 data) noexcept : data_(data), kind_(kind) {}

    // Unused components stay zero so that equality compares payloads only.
    Vector4 data_;
    Kind kind_;
};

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

struct Keyframe {
    std::uint32_t frame = 0;
    KeyframeValue value = KeyframeValue::none();
    friend constexpr bool operator==(const Keyframe&, const Keyframe&) = default;
};

// One animated attribute of one named target. Names need not be unique.
struct Curve {
    std::string name;
    std::vector<Keyframe> keyframes;  // in insertion order, unsorted; frames may repeat
    CurveMode mode = CurveMode::Absolute;
    CurveAttribute attribute = CurveAttribute::Translation;

    Curve(std::string curve_name, CurveAttribute curve_attribute, CurveMode curve_mode)
        : name(std::move(curve_name)), mode(curve_mode), attribute(curve_attribute) {}

    // Appends at the end; never sorts or replaces. The value must be of the attribute's kind.
    void push_keyframe(std::uint32_t frame, KeyframeValue value) {
        KADRUN_CHECK(value.kind() == keyframe_value_kind(attribute),
                     "keyframe value kind does not match the curve attribute");
        keyframes.push_back(Keyframe{frame, value});
    }
};

// A mode that applies to a target's curves as the three flags say, whatever their own modes.
struct CurveModeOverride {
    std::string name;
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
