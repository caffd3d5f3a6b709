/*
 * Builds the fixed orthographic view. The constructor derives a camera basis from the yaw and
 * pitch. fitted then sets the scale and offsets so that a box's projection is centred in a square
 * picture.
 */
#include "view_projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kadrun::nexa_render {
namespace {

// The viewer stands 35 degrees to the right of straight ahead and 25 degrees above.
constexpr float yaw_degrees = 35;
constexpr float pitch_degrees = 25;
constexpr float margin = 0.1f;

Vec3 unit(Vec3 v) { return v * (1.0f / std::sqrt(dot(v, v))); }

}  // namespace

ThreeQuarterView::ThreeQuarterView() {
    constexpr float radians = 3.14159265f / 180;
    const float yaw = yaw_degrees * radians;
    const float pitch = pitch_degrees * radians;
    // This is the unit vector from the origin towards the viewer: yaw turns it about the y axis
    // from +z towards +x, and pitch lifts it.
    const Vec3 towards_viewer{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
    forward_ = towards_viewer * -1.0f;
    right_ = unit(cross(forward_, {0, 1, 0}));
    up_ = cross(right_, forward_);
}

ThreeQuarterView ThreeQuarterView::fitted(Vec3 low, Vec3 high, int size) {
    ThreeQuarterView view;
    float min_x = std::numeric_limits<float>::infinity(), max_x = -min_x;
    float min_y = min_x, max_y = -min_x;
    // The three bits of corner pick low or high on each axis, which visits all eight corners of
    // the box.
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        const float x = dot(p, view.right_), y = dot(p, view.up_);
        min_x = std::min(min_x, x), max_x = std::max(max_x, x);
        min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
    const float extent = std::max(max_x - min_x, max_y - min_y);
    // With size 100, usable is 80, so a box spanning 2 units on its wider screen axis gets a scale
    // of 40.
    const float usable = static_cast<float>(size) * (1 - 2 * margin);
    // A single point (or a box too large for floats) still gets a finite view.
    view.scale_ = extent > 0 && std::isfinite(usable / extent) ? usable / extent : 1.0f;
    const float half = static_cast<float>(size) / 2;
    // Halving before adding keeps the midpoint finite for huge extents.
    view.offset_x_ = half - view.scale_ * (min_x / 2 + max_x / 2);
    // y adds here because project subtracts up, so screen y grows downwards.
    view.offset_y_ = half + view.scale_ * (min_y / 2 + max_y / 2);
    return view;
}

}  // namespace kadrun::nexa_render
