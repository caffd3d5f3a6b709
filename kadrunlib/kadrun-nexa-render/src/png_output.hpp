#pragma once
// A picture as PNG bytes: 8-bit RGB, no time stamp or other chunk that would change from
// one run to the next, so that the same picture always gives the same bytes.

#include <cstdint>
#include <vector>

#include "kadrun/result.hpp"
#include "kadrun/nexa_render/picture.hpp"

namespace kadrun::nexa_render {

kadrun::Result<std::vector<std::uint8_t>> encode_png(const RgbPicture& picture);

}  // namespace kadrun::nexa_render
