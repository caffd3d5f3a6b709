#pragma once
// The Formeld reader: one skinned model file into a `Model`, not scaled. Bone and
// material names pass through clean_name; texture and blend-shape names stay as read.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "kadrun/model.hpp"
#include "kadrun/result.hpp"
#include "torvex/buffered_file_reader.hpp"

namespace torvex::formeld {

// The file at `path` is opened, read in one forward pass and closed; so is a reader
// positioned at the start of a file; bytes in memory are read as a whole file, with
// `label` standing for its path in messages.
kadrun::Result<kadrun::Model> read_model(std::string_view path);
kadrun::Result<kadrun::Model> read_model(BufferedFileReader& reader);
kadrun::Result<kadrun::Model> read_model(std::span<const std::byte> bytes, std::string label);

}  // namespace torvex::formeld
