#pragma once
// The Movala reader: one skeletal animation file into an `Animation`.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "torvex/buffered_file_reader.hpp"
#include "kadrun/animation.hpp"
#include "kadrun/result.hpp"

namespace torvex::movala {

// Opens the file at `path` and reads it in one forward pass.
kadrun::Result<kadrun::Animation> read_animation(std::string_view path);

// Reads an animation from a reader positioned at the start of the file.
kadrun::Result<kadrun::Animation> read_animation(BufferedFileReader& reader);

// Reads an animation from the bytes of a whole file held in memory; `label` stands for the
// path in error messages.
kadrun::Result<kadrun::Animation> read_animation(std::span<const std::byte> bytes, std::string label);

}  // namespace torvex::movala
