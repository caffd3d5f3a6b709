#pragma once

#include <string>

// Reads the whole file at `path`. On failure returns false and puts the reason (the
// system's error text) into `reason`.
bool read_whole_file(const char* path, std::string& contents, std::string& reason);
