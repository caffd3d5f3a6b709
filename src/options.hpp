#pragma once
// The command line: `--scale <f32>` (or `--scale=<f32>`, the value optionally quoted)
// and `--skip-pause`; every other argument is a path.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvex {

struct Options {
    float scale = 1.0f;
    std::vector<std::string> path_arguments;
};

// `arguments` excludes the program name. A missing or invalid scale value leaves the
// scale at 1.0 and the option words among the paths; nothing is reported.
Options parse_options(std::vector<std::string> arguments);

// An optional sign, then "inf", "infinity" or "nan" in any case, or decimal digits with
// at most one point and an optional exponent. Gives the nearest f32 (ties to even);
// values beyond the f32 range become infinities, values too small signed zeros.
std::optional<float> parse_f32(std::string_view text);

}  // namespace torvex
