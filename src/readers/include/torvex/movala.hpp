#pragma once
// The Movala reader: one skeletal animation file into an `Animation`. Its curves come
// in file order: the bone curves (translation, rotation, scale per bone), then one
// notification curve per distinct note text, then the blend-shape weight curves.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kadrun/animation.hpp"
#include "kadrun/result.hpp"
#include "torvex/buffered_file_reader.hpp"

namespace torvex::movala {

// From the file at `path`, in one forward pass.
kadrun::Result<kadrun::Animation> read_animation(std::string_view path);
// From a reader positioned at the start of the file.
kadrun::Result<kadrun::Animation> read_animation(BufferedFileReader& reader);
// From the bytes of a whole file held in memory; `label` stands for the path in messages.
kadrun::Result<kadrun::Animation> read_animation(std::span<const std::byte> bytes, std::string label);

}  // namespace torvex::movala
