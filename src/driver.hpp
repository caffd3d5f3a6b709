#pragma once
// The run: banner, options, gathering the inputs, converting them one by one, summary.

#include <string>
#include <string_view>
#include <vector>

namespace torvex {

// One whole run over the process arguments (without the program name). Every outcome,
// failed files included, is reported on the console; nothing is returned.
void run(std::vector<std::string> arguments);

// The last component of `path` as shown in messages: invalid UTF-8 and control
// characters (which could drive the terminal) become U+FFFD, and a path without a last
// component shows as nothing.
std::string display_file_name(std::string_view path);

}  // namespace torvex
