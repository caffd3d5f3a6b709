#pragma once
// The fixed three-quarter view of a model: from the front right, somewhat above, with
// no perspective, scaled so that a given box fills the picture but for a margin.

#include "geometry.hpp"

namespace kadrun::nexa_render {

// A point on the picture: x to the right and y downwards in pixels (pixel centres at
// .5), depth growing away from the viewer in the same unit.
struct ScreenPoint {
    float x = 0, y = 0, depth = 0;
};

class ThreeQuarterView {
public:
    // The view in which the box from `low` to `high` (y up, z towards the front) fills a
    // square picture of `size` pixels with a margin of a tenth on every side.
    static ThreeQuarterView fitted(Vec3 low, Vec3 high, int size);

    ScreenPoint project(Vec3 point) const {
        return {dot(point, right_) * scale_ + offset_x_, offset_y_ - dot(point, up_) * scale_,
                dot(point, forward_) * scale_};
    }

private:
    ThreeQuarterView();

    Vec3 right_, up_, forward_;
    float scale_ = 1, offset_x_ = 0, offset_y_ = 0;
};

}  // namespace kadrun::nexa_render
