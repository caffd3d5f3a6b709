#pragma once
// Input gathering for the converter: the path arguments of a run become the ordered
// list of source files, and each folder that cannot be listed gets its console line.

#include <span>
#include <string>
#include <vector>

#include "gather_inputs.hpp"

namespace torvex {

// Prints the console's error line for every folder argument of `gathering` that could
// not be listed, in argument order.
void print_unlistable_folders(const Gathering& gathering);

// gather_inputs, then the console lines above; the files to convert.
std::vector<std::string> collect_inputs(std::span<const std::string> path_arguments,
                                        const OpenDirectory& open_directory = ::opendir);

}  // namespace torvex
