#pragma once
// The Movala reader: one skeletal animation file into an `Animation`. Its curves come
// in file order: the bone curves (translation, rotation, scale per bone), then one
// notification curve per distinct note text, then the blend-shape weight curves.

#include <cstddef>
#include <cstdint>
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

// Header fields that the `Animation` does not keep, for tools that describe a file.
struct HeaderFacts {
    std::uint8_t animation_type = 0;  // 1 layered, 2 relative translations, else absolute
    std::uint32_t frame_count = 0;    // decides the width of key counts and frame numbers
    std::uint32_t bone_count = 0;
};

// Reads the header alone.
kadrun::Result<HeaderFacts> read_header_facts(std::string_view path);

}  // namespace torvex::movala
