#pragma once
// The picture of a model: its meshes filled and shaded in the three-quarter view, its
// skeleton drawn over them.

#include <optional>

#include "model_view.hpp"
#include "kadrun/nexa_render/picture.hpp"
#include "view_projection.hpp"

namespace kadrun::nexa_render {

// The view that fits every finite mesh position, or, for a model without any, every
// bone; nothing when the model has neither triangles nor bones to draw.
std::optional<ThreeQuarterView> model_view_for(const ModelView& model, int size);

RgbPicture draw_model(const ModelView& model, const ThreeQuarterView& view, int size);

}  // namespace kadrun::nexa_render
