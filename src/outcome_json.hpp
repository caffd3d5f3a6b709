#pragma once
// The JSON forms of what can go wrong, shared by the run report and torvex-info so that
// both say it alike: a route's error, and a path argument that gave no source file.

#include <string>

#include "gather_inputs.hpp"
#include "kadrun/result.hpp"

namespace torvex {

// {"kind": "invalid_data", "message": "...", "offset": 43 or null, "file": "..."};
// "file" is left out when the error names none.
std::string error_json(const kadrun::Error& error);

// {"type": "argument", "argument": "...", "reason": "missing", "system_error": "..."};
// "system_error" only when the system gave a reason.
std::string empty_argument_json(const EmptyArgument& empty);

// The system's words for an errno value ("No such file or directory").
std::string system_reason(int code);

}  // namespace torvex
