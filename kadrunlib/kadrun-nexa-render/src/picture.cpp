/*
 * Holds an RGB picture as bytes: three per pixel, row after row from the top. Pixel (x, y) starts
 * at (y * width + x) * 3, so in a picture 4 wide, (1, 2) starts at byte 27. `at` and `set` compute
 * that index without checking it, so callers must keep x and y inside the picture.
 */
#include "kadrun/nexa_render/picture.hpp"

namespace kadrun::nexa_render {

RgbPicture::RgbPicture(int w, int h, Rgb fill)
    : width(w), height(h), bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
    for (std::size_t i = 0; i < bytes.size(); i += 3) bytes[i] = fill.r, bytes[i + 1] = fill.g, bytes[i + 2] = fill.b;
}

Rgb RgbPicture::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {bytes[i], bytes[i + 1], bytes[i + 2]};
}

void RgbPicture::set(int x, int y, Rgb colour) {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    bytes[i] = colour.r, bytes[i + 1] = colour.g, bytes[i + 2] = colour.b;
}

}  // namespace kadrun::nexa_render
