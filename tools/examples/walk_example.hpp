#pragma once
// The sample walk cycle shipped as examples/walk.movala: a short looping animation with
// every section of the format, so that a first run converts something real.
//
// Values come from plain arithmetic only (no trigonometry), so the bytes are the same
// on every machine.

#include <array>
#include <cstdint>
#include <string>

#include "movala_builder.hpp"

namespace torvex::examples {

inline fixtures::MovalaBuilder walk_movala() {
    using fixtures::MovalaBone;
    constexpr std::uint32_t frames = 24;
    fixtures::MovalaBuilder builder;
    builder.preamble("MOVALA0001")
        .animation_type(0)
        .looping(true)
        .framerate(30)
        .frame_count(frames)
        .data_flags(fixtures::movala_data::all_keys | fixtures::movala_data::notes);

    // The pelvis travels forward and bobs twice per cycle.
    MovalaBone pelvis("pelvis");
    for (std::uint32_t f = 0; f <= frames; f += 3) {
        const float t = static_cast<float>(f) / frames;
        const float bob = (f % 12 < 6 ? static_cast<float>(f % 6) : static_cast<float>(6 - f % 6)) * 0.5f;
        pelvis.translation(f, 0, 95 + bob, t * 140);
    }
    pelvis.rotation(0, 0, 0, 0, 1);
    builder.bone(std::move(pelvis));

    // Each leg swings between two poses, half a cycle apart.
    const std::array<std::string, 2> legs = {"thigh_l", "thigh_r"};
    for (std::size_t side = 0; side < legs.size(); ++side) {
        MovalaBone thigh(legs[side]);
        const float sign = side == 0 ? 1.0f : -1.0f;
        thigh.rotation(0, 0.25f * sign, 0, 0, 0.96824584f)
            .rotation(frames / 2, -0.25f * sign, 0, 0, 0.96824584f)
            .rotation(frames, 0.25f * sign, 0, 0, 0.96824584f);
        builder.bone(std::move(thigh));
    }

    // The head keeps its scale but carries one key for it.
    builder.bone(MovalaBone("head").scale(0, 1, 1, 1));

    builder.modifier(0, 2);  // the pelvis moves relative to its rest pose
    builder.note(0, "footstep_left").note(frames / 2, "footstep_right").note(frames, "footstep_left");
    builder.blend_shape(fixtures::MovalaBlendShape("blink").key(0, 0).key(20, 1).key(22, 0));
    return builder;
}

}  // namespace torvex::examples
