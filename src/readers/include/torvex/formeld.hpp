#pragma once
// The Formeld reader: one skinned model file into a `Model`.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "torvex/buffered_file_reader.hpp"
#include "kadrun/model.hpp"
#include "kadrun/result.hpp"

namespace torvex::formeld {

// Opens the file at `path` and reads it in one forward pass. The model is not scaled.
kadrun::Result<kadrun::Model> read_model(std::string_view path);

// Reads a model from a reader positioned at the start of the file.
kadrun::Result<kadrun::Model> read_model(BufferedFileReader& reader);

// Reads a model from the bytes of a whole file held in memory; `label` stands for the
// path in error messages.
kadrun::Result<kadrun::Model> read_model(std::span<const std::byte> bytes, std::string label);

}  // namespace torvex::formeld
