/*
 * Draws a joint skeleton onto an RGB picture. Each joint is projected through the view, each bone
 * becomes a row of filled discs along the segment to its parent joint, and each shown joint gets a
 * larger disc. Segments are first clipped to the picture and then stamped as discs spaced at most
 * half a pixel apart. Everything is drawn twice: a wider pass in the outline colour, then the
 * normal pass on top.
 */
#include "skeleton_overlay.hpp"

#include <algorithm>
#include <cmath>

namespace kadrun::nexa_render {
namespace {

constexpr float line_radius = 1.6f;
constexpr float dot_radius = 4.0f;
constexpr float outline = 1.5f;

struct Point {
    float x = 0, y = 0;
};

void stamp_disc(RgbPicture& picture, Point centre, float radius, Rgb colour) {
    // Far outside the picture (or not a number): nothing to draw, and no pixel bounds
    // computed from it.
    if (!(centre.x + radius >= 0 && centre.y + radius >= 0 && centre.x - radius <= static_cast<float>(picture.width) &&
          centre.y - radius <= static_cast<float>(picture.height)))
        return;
    // The bounds are the disc's square, rounded outwards and clamped to the picture, so only
    // pixels that can lie inside it are tested.
    const int x0 = std::max(0, static_cast<int>(std::floor(centre.x - radius)));
    const int x1 = std::min(picture.width - 1, static_cast<int>(std::ceil(centre.x + radius)));
    const int y0 = std::max(0, static_cast<int>(std::floor(centre.y - radius)));
    const int y1 = std::min(picture.height - 1, static_cast<int>(std::ceil(centre.y + radius)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Distances are measured from pixel centres at .5, as ScreenPoint defines them.
            const float dx = static_cast<float>(x) + 0.5f - centre.x, dy = static_cast<float>(y) + 0.5f - centre.y;
            if (dx * dx + dy * dy <= radius * radius) picture.set(x, y, colour);
        }
}

// Cuts the segment to the picture grown by `pad`; false when nothing of it is left.
bool clip(Point& a, Point& b, float size, float pad) {
    // The segment is a + t·(b − a) with t kept in [t0, t1]; each edge of the padded square narrows
    // that range.
    float t0 = 0, t1 = 1;
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {a.x + pad, size + pad - a.x, a.y + pad, size + pad - a.y};
    for (int i = 0; i < 4; ++i) {
        // A zero component means the segment runs parallel to that edge: it is wholly outside if
        // its start is, otherwise the edge sets no limit.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
    // b is moved first because both new ends are computed from the original a.
    b = {a.x + t1 * dx, a.y + t1 * dy};
    a = {a.x + t0 * dx, a.y + t0 * dy};
    return true;
}

void stamp_line(RgbPicture& picture, Point a, Point b, float radius, Rgb colour) {
    // Padding by the radius plus one keeps discs whose centres lie just off the picture, so a bone
    // leaving the picture is drawn up to its edge.
    if (!clip(a, b, static_cast<float>(picture.width), radius + 1)) return;
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    // A 3-pixel bone gives 6 steps and 7 discs; a zero-length bone gives one disc at a.
    const int steps = static_cast<int>(std::ceil(length * 2));
    for (int i = 0; i <= steps; ++i) {
        const float t = steps == 0 ? 0 : static_cast<float>(i) / static_cast<float>(steps);
        stamp_disc(picture, {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, radius, colour);
    }
}

}  // namespace

void draw_skeleton(const std::vector<Joint>& joints, const ThreeQuarterView& view, RgbPicture& picture) {
    std::vector<Point> places;
    std::vector<bool> shown;
    for (const Joint& joint : joints) {
        const ScreenPoint p = view.project(joint.world);
        places.push_back({p.x, p.y});
        // A joint counts as shown only when its world position and its projection are finite, and
        // a bone needs both of its ends shown.
        shown.push_back(is_finite(joint.world) && std::isfinite(p.x) && std::isfinite(p.y));
    }
    // Outlines first, then the bones over them, so that joints stay joined.
    for (const bool outlined : {true, false}) {
        const float grow = outlined ? outline : 0;
        const Rgb colour = outlined ? bone_outline_colour : bone_colour;
        for (std::size_t i = 0; i < joints.size(); ++i) {
            const auto parent = joints[i].parent;
            // A negative parent means the joint has no bone.
            if (parent < 0 || !shown[i] || !shown[static_cast<std::size_t>(parent)]) continue;
            stamp_line(picture, places[i], places[static_cast<std::size_t>(parent)], line_radius + grow, colour);
        }
        for (std::size_t i = 0; i < joints.size(); ++i)
            if (shown[i]) stamp_disc(picture, places[i], dot_radius + grow, colour);
    }
}

}  // namespace kadrun::nexa_render
