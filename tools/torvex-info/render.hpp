#pragma once
// The two forms of torvex-info's answer: a short text a user reads at a glance, and one
// JSON object per file or empty argument for scripts.

#include <string>

#include "gather_inputs.hpp"
#include "inspection.hpp"

namespace torvex_info {

// The summary of a file that would convert, several lines, each ending in '\n'.
std::string text_summary(const Inspection& inspection);

// The line for standard error about a file that would not convert:
// "FILE: offset N: message" (without the offset part when the error has none).
std::string failure_line(const Inspection& inspection);

// The line for standard error about a path argument that gave no source file.
std::string empty_argument_line(const torvex::EmptyArgument& empty);

// One JSON object for a file (type "file") or an empty argument (type "argument").
std::string json_file(const Inspection& inspection);
std::string json_argument(const torvex::EmptyArgument& empty);

}  // namespace torvex_info
