#pragma once
// The skeleton over a model picture: a line from each bone to its parent and a dot on
// each joint, outlined so that it shows on any mesh colour.

#include <vector>

#include "model_view.hpp"
#include "kadrun/nexa_render/picture.hpp"
#include "view_projection.hpp"

namespace kadrun::nexa_render {

void draw_skeleton(const std::vector<Joint>& joints, const ThreeQuarterView& view, RgbPicture& picture);

}  // namespace kadrun::nexa_render
