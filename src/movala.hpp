#pragma once
// The Movala reader: one skeletal animation file into an `Animation`.

#include <string_view>

#include "buffered_file_reader.hpp"
#include "kadrun/animation.hpp"
#include "kadrun/result.hpp"

namespace torvex::movala {

// Opens the file at `path` and reads it in one forward pass.
kadrun::Result<kadrun::Animation> read_animation(std::string_view path);

// Reads an animation from a reader positioned at the start of the file.
kadrun::Result<kadrun::Animation> read_animation(BufferedFileReader& reader);

}  // namespace torvex::movala
