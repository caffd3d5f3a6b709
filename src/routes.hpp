#pragma once
// The two conversion routes of the driver. Each reads one source file, scales it and
// writes the Nexa file beside it; the first error of any step ends the route.

#include <string_view>

#include "kadrun/result.hpp"

namespace torvex {

kadrun::Result<void> convert_animation(std::string_view path, float scale);
kadrun::Result<void> convert_model(std::string_view path, float scale);

}  // namespace torvex
