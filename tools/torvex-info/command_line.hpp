#pragma once
// The command line of torvex-info. Paths and --scale are read exactly as the converter
// reads them; unlike the converter, an unknown option or a bad --scale value is wrong
// usage here, and --help, --version and "--" (end of options) exist.

#include <string>
#include <variant>
#include <vector>

namespace torvex_info {

enum class Mode { Inspect, Help, Version };

struct CommandLine {
    Mode mode = Mode::Inspect;
    bool json = false;
    float scale = 1.0f;
    std::vector<std::string> paths;
};

struct UsageError {
    std::string reason;
};

inline constexpr const char* usage_line = "usage: torvex-info [--json] [--scale F] PATH...";

// `arguments` excludes the program name.
std::variant<CommandLine, UsageError> parse_command_line(std::vector<std::string> arguments);

}  // namespace torvex_info
