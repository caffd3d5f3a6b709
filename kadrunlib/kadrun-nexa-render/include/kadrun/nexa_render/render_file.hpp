#pragma once
// One Nexa file in, one picture out: a PNG for a model, an SVG for an animation.

#include <string>

#include "kadrun/result.hpp"

namespace kadrun::nexa_render {

// Where the picture of `input` goes: into `output_folder` when one is given, else to
// `output_file` when one is given, else beside the input; the name is the input's with
// ".nexa" (if it has it) replaced by ".png" or ".svg".
struct OutputChoice {
    std::string output_file;
    std::string output_folder;
};

// Draws `input` at `size` pixels (models only) and returns the path written. Errors are
// whole lines for the user: the reader's "FILE: offset N: ..." for a broken file, the
// operating system's reason for a file that cannot be read or written, "FILE: not enough
// memory to draw it" for a file too large for the memory there is.
kadrun::Result<std::string> render_file(const std::string& input, const OutputChoice& choice, int size);

}  // namespace kadrun::nexa_render
