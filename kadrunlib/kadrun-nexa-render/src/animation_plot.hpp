#pragma once
// The picture of an animation: an SVG document of small plots, one row per animated bone
// or blend shape in the order of its first curve, one column per kind of channel
// (translation, rotation, scale, then weights and anything else), every key marked, the
// notes as labelled vertical lines across all rows.

#include <cstddef>
#include <string>
#include <string_view>

#include "animation_view.hpp"

namespace kadrun::nexa_render {

// Rows after this many are summed up in one line below the plots.
inline constexpr std::size_t plotted_rows = 32;

// The whole document; `title` (the file's name) heads it with the frame rate and range.
std::string plot_animation(const AnimationView& animation, std::string_view title);

}  // namespace kadrun::nexa_render
