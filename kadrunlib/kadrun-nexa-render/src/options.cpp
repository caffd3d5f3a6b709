/*
 * Turns the command line into `Options` or a `UsageError`, skipping `argv[0]`. Plain arguments are
 * collected as files. "--help" and "--version" return at once, ignoring everything after them.
 * "-o" and "--output" take a value, and "--size" takes a number bounded by `smallest_size` and
 * `largest_size`. Any other dash argument is an error, and so is ending with no files.
 */
#include "kadrun/nexa_render/options.hpp"

#include <charconv>
#include <string_view>

namespace kadrun::nexa_render {
namespace {

std::optional<int> parse_size(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits, so "", "64px" and " 64" are rejected. A number too large for
    // `int` also fails here, because `from_chars` reports it as an error.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < smallest_size || value > largest_size) return std::nullopt;
    return value;
}

}  // namespace

std::variant<Options, UsageError> parse_options(int argc, const char* const* argv) {
    Options options;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The value of an option: joined by "=" or the next argument.
        const auto value_of = [&](std::string_view name) -> std::optional<std::string_view> {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            if (arg != name || i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // A lone "-" is treated as a file name. So is every argument after "--".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--help" || arg == "-h") {
            options.action = Action::Help;
            return options;
        } else if (arg == "--version") {
            options.action = Action::Version;
            return options;
        } else if (arg == "-o" || arg.starts_with("--output")) {
            const auto value = value_of(arg == "-o" ? "-o" : "--output");
            if (!value || value->empty()) return UsageError{std::string(arg) + " needs a file or folder to write to"};
            options.output = std::string(*value);
        } else if (arg.starts_with("--size")) {
            const auto value = value_of("--size");
            if (!value) return UsageError{"--size needs a number of pixels"};
            const auto size = parse_size(*value);
            if (!size)
                return UsageError{"--size takes a whole number of pixels from " + std::to_string(smallest_size) +
                                  " to " + std::to_string(largest_size) + ", not \"" + std::string(*value) + "\""};
            options.size = *size;
        } else {
            return UsageError{"unknown option " + std::string(arg)};
        }
    }
    // Help and version have already returned above, so only a drawing run needs files.
    if (options.files.empty()) return UsageError{"give at least one Nexa file"};
    return options;
}

}  // namespace kadrun::nexa_render
