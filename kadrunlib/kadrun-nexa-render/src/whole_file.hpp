#pragma once
// A file read whole into memory, in one buffer sized from the file's length, for the
// reader to parse: large models are read without copying them again as a growing
// buffer would.

#include <cstddef>
#include <string>
#include <vector>

#include "kadrun/result.hpp"
#include "kadrun/uninitialised_allocator.hpp"

namespace kadrun::nexa_render {

using FileBytes = std::vector<std::byte, kadrun::UninitialisedAllocator<std::byte>>;

// The error names the path and the operating system's reason.
kadrun::Result<FileBytes> read_whole_file(const std::string& path);

}  // namespace kadrun::nexa_render
