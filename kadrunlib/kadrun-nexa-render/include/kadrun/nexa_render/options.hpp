#pragma once
// The command line of nexa-render.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kadrun::nexa_render {

inline constexpr int default_size = 512;
inline constexpr int smallest_size = 16;
inline constexpr int largest_size = 4096;

enum class Action { Render, Help, Version };

struct Options {
    Action action = Action::Render;
    std::vector<std::string> files;
    std::optional<std::string> output;  // -o: a file for one input, or a folder
    int size = default_size;
};

struct UsageError {
    std::string reason;
};

inline constexpr const char* usage_line = "usage: nexa-render FILE.nexa... [-o OUT] [--size PIXELS]";

std::variant<Options, UsageError> parse_options(int argc, const char* const* argv);

}  // namespace kadrun::nexa_render
