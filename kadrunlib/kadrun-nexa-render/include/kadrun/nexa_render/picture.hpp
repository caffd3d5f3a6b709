#pragma once
// A picture in memory and the colours that model pictures are painted with.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kadrun::nexa_render {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Rows from the top, three bytes per pixel.
struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    RgbPicture(int w, int h, Rgb fill);
    Rgb at(int x, int y) const;
    void set(int x, int y, Rgb colour);
};

inline constexpr Rgb background_colour{236, 238, 242};
// Bones stand out from every shade of every mesh colour: none of those is this pink.
inline constexpr Rgb bone_colour{255, 32, 160};
inline constexpr Rgb bone_outline_colour{40, 24, 48};

// Mesh i is painted in colour i modulo the size of the palette, lit from the upper left.
inline constexpr std::array<Rgb, 8> mesh_palette{{
    {214, 160, 96},   // wood
    {96, 144, 204},   // blue
    {128, 180, 104},  // green
    {186, 116, 186},  // violet
    {220, 196, 84},   // yellow
    {84, 176, 170},   // teal
    {210, 112, 100},  // brick
    {150, 150, 160},  // grey
}};

}  // namespace kadrun::nexa_render
