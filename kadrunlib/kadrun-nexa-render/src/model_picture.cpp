#include "model_picture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kadrun/little_endian.hpp"
#include "kadrun/uninitialised_allocator.hpp"
#include "depth_raster.hpp"
#include "skeleton_overlay.hpp"

namespace kadrun::nexa_render {
namespace {

struct Box {
    Vec3 low{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::infinity()};
    Vec3 high = low * -1.0f;
    bool empty = true;

    void add(Vec3 p) {
        if (!is_finite(p)) return;
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        empty = false;
    }
};

using ScreenPoints = std::vector<ScreenPoint, kadrun::UninitialisedAllocator<ScreenPoint>>;

// Light comes from the upper left and from the front; a face turned away from it keeps
// a third of its colour so that its shape still shows.
constexpr Vec3 light_direction{-0.45f, 0.75f, 0.48f};
constexpr float ambient = 0.35f;

Rgb shaded(Rgb colour, ScreenPoint a, ScreenPoint b, ScreenPoint c) {
    // Screen x right, y down and depth away from the viewer, turned into a right-handed
    // frame with z towards the viewer; faces count from whichever side is seen.
    const Vec3 u{b.x - a.x, a.y - b.y, a.depth - b.depth};
    const Vec3 v{c.x - a.x, a.y - c.y, a.depth - c.depth};
    Vec3 normal = cross(u, v);
    if (normal.z < 0) normal = normal * -1.0f;
    const float length = std::sqrt(dot(normal, normal) * dot(light_direction, light_direction));
    const float facing = length > 0 ? std::max(0.0f, dot(normal, light_direction) / length) : 0.0f;
    const float light = ambient + (1 - ambient) * facing;
    const auto channel = [light](std::uint8_t value) {
        return static_cast<std::uint8_t>(std::lround(std::min(255.0f, static_cast<float>(value) * light)));
    };
    return {channel(colour.r), channel(colour.g), channel(colour.b)};
}

// Every triangle of a mesh, numbered from `first`, straight from the file's indices.
template <class Index>
void draw_triangles(DepthRaster& raster, const MeshView& mesh, const ScreenPoint* points, std::uint32_t first) {
    // The corners of a large mesh lie anywhere in memory: they are asked for a few
    // triangles ahead, so that drawing one triangle waits for none.
    constexpr std::uint32_t ahead = 16;
    const std::byte* indices = mesh.indices.data();
    const auto index = [&](std::size_t i) { return kadrun::load_le<Index>(indices + i * sizeof(Index)); };
    for (std::uint32_t t = 0; t < mesh.triangle_count; ++t) {
        if (t + ahead < mesh.triangle_count) {
            const std::size_t later = std::size_t{t + ahead} * 3;
            for (std::size_t k = 0; k < 3; ++k) __builtin_prefetch(points + index(later + k));
        }
        const std::size_t i = std::size_t{t} * 3;
        raster.draw(points[index(i)], points[index(i + 1)], points[index(i + 2)], first + t);
    }
}

}  // namespace

std::optional<ThreeQuarterView> model_view_for(const ModelView& model, int size) {
    Box meshes, bones;
    std::uint64_t triangles = 0;
    for (const auto& mesh : model.meshes) {
        triangles += mesh.triangle_count;
        for (std::uint32_t v = 0; v < mesh.vertex_count; ++v) meshes.add(mesh.position(v));
    }
    for (const auto& joint : model.joints) bones.add(joint.world);
    if (triangles == 0 && model.joints.empty()) return std::nullopt;
    const Box& fit = meshes.empty ? bones : meshes;
    if (fit.empty) return ThreeQuarterView::fitted({}, {}, size);
    return ThreeQuarterView::fitted(fit.low, fit.high, size);
}

RgbPicture draw_model(const ModelView& model, const ThreeQuarterView& view, int size) {
    // Every vertex on the screen once, meshes one after another; triangles are numbered
    // across all meshes in the same order.
    std::vector<std::size_t> first_vertex, first_triangle;
    std::size_t vertices = 0, triangles = 0;
    for (const auto& mesh : model.meshes) {
        first_vertex.push_back(vertices), first_triangle.push_back(triangles);
        vertices += mesh.vertex_count, triangles += mesh.triangle_count;
    }
    ScreenPoints screen(vertices);
    Outline outline(size);
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const MeshView& mesh = model.meshes[m];
        ScreenPoint* points = screen.data() + first_vertex[m];
        for (std::uint32_t v = 0; v < mesh.vertex_count; ++v) outline.add(points[v] = view.project(mesh.position(v)));
    }
    DepthRaster raster(size);
    raster.limit_to(outline);
    for (std::size_t m = 0; m < model.meshes.size(); ++m) {
        const ScreenPoint* points = screen.data() + first_vertex[m];
        const auto first = static_cast<std::uint32_t>(first_triangle[m]);
        switch (model.meshes[m].index_width) {
            case 1: draw_triangles<std::uint8_t>(raster, model.meshes[m], points, first); break;
            case 2: draw_triangles<std::uint16_t>(raster, model.meshes[m], points, first); break;
            default: draw_triangles<std::uint32_t>(raster, model.meshes[m], points, first); break;
        }
    }

    RgbPicture picture(size, size, background_colour);
    const auto& shown = raster.triangles();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t t = shown[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)];
            if (t == DepthRaster::no_triangle) continue;
            const auto m = static_cast<std::size_t>(
                std::upper_bound(first_triangle.begin(), first_triangle.end(), std::size_t{t}) - first_triangle.begin() - 1);
            const MeshView& mesh = model.meshes[m];
            const ScreenPoint* points = screen.data() + first_vertex[m];
            const std::size_t i = (t - first_triangle[m]) * 3;
            picture.set(x, y,
                        shaded(mesh_palette[m % mesh_palette.size()], points[mesh.index(i)],
                               points[mesh.index(i + 1)], points[mesh.index(i + 2)]));
        }
    }
    draw_skeleton(model.joints, view, picture);
    return picture;
}

}  // namespace kadrun::nexa_render
