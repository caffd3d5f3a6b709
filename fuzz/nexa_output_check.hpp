#pragma once
// The check that a written output is a valid Nexa file, for the conversion target.

#include <string>

namespace torvex::fuzz {

// Reads the file and ends the process with the checker's findings unless it is valid.
void require_valid_nexa_file(const std::string& path);

}  // namespace torvex::fuzz
