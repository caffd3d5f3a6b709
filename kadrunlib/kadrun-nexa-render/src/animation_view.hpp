#pragma once
// What an animation plot is drawn from: the curves and notes of an "anim" node.

#include <cstdint>
#include <string_view>
#include <vector>

#include "kadrun/result.hpp"
#include "nexa_lookup.hpp"

namespace kadrun::nexa_render {

// One "curv" node: whose it is, what it keys, and its frame numbers and values as stored.
struct CurveView {
    std::string_view name;          // "nn": the bone or blend shape
    std::string_view key_property;  // "kp": "tx", "rq", "bs", ...
    const kadrun::nexa_check::NexaPropertyView* frames = nullptr;
    const kadrun::nexa_check::NexaPropertyView* values = nullptr;
    // Keys as frame and value pairs: one value per frame. A curve whose counts differ
    // breaks that rule, and which frame has which value is then unknown: it pairs none
    // (`key_count` 0) rather than shifting values to other frames.
    std::uint32_t key_count = 0;

    bool paired() const { return frames->count == values->count; }

    std::uint32_t frame(std::uint32_t key) const { return static_cast<std::uint32_t>(frames->integer_at(key)); }
    // Floats per value: 4 for a rotation, 1 for most.
    std::size_t components() const;
    float value(std::uint32_t key, std::size_t component) const;
};

// One note ("ntif"): its text and the frames it is set at.
struct NoteView {
    std::string_view text;
    const kadrun::nexa_check::NexaPropertyView* frames = nullptr;
};

struct AnimationView {
    float frame_rate = 0;
    bool looping = false;
    std::vector<CurveView> curves;  // in file order
    std::vector<NoteView> notes;
};

kadrun::Result<AnimationView> read_animation_view(std::string_view file, const PlacedNode& anim);

}  // namespace kadrun::nexa_render
