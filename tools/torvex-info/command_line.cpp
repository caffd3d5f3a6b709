/*
 * Parses torvex-info's arguments in three stages. Paths after "--" are split off untouched, then
 * the tool's own flags are taken out. The rest goes to the converter's parse_options, so --scale
 * is read as torvex reads it, and option-like leftovers are rejected.
 */
#include "command_line.hpp"

#include <algorithm>
#include <iterator>

#include "options.hpp"

namespace torvex_info {

std::variant<CommandLine, UsageError> parse_command_line(std::vector<std::string> arguments) {
    CommandLine line;
    // Everything after "--" is a path, whatever it looks like.
    std::vector<std::string> after_marker;
    // Only the first "--" acts as the marker; any later one stays as a path.
    if (const auto marker = std::find(arguments.begin(), arguments.end(), "--"); marker != arguments.end()) {
        after_marker.assign(std::make_move_iterator(marker + 1), std::make_move_iterator(arguments.end()));
        arguments.erase(marker, arguments.end());
    }

    std::vector<std::string> rest;
    for (std::string& argument : arguments) {
        if (argument == "--json") line.json = true;
        else if (argument == "--help" || argument == "-h") line.mode = Mode::Help;
        else if (argument == "--version") line.mode = line.mode == Mode::Help ? Mode::Help : Mode::Version;
        else rest.push_back(std::move(argument));
    }
    // Help and Version return before any path check, so "--help" alone is valid.
    if (line.mode != Mode::Inspect) return line;

    // The converter's own reading of --scale and --skip-pause.
    torvex::Options options = torvex::parse_options(std::move(rest));
    line.scale = options.scale;
    for (const std::string& path : options.path_arguments) {
        // A --scale left among path_arguments was not taken as a number by the converter, so here
        // it is wrong usage.
        if (path == "--scale" || path.starts_with("--scale="))
            return UsageError{"--scale needs a number such as 2.5, 1e2 or -1"};
        if (path.starts_with("--")) return UsageError{"unknown option " + path + " (use -- before a path that begins with --)"};
    }
    line.paths = std::move(options.path_arguments);
    for (std::string& path : after_marker) line.paths.push_back(std::move(path));
    if (line.paths.empty()) return UsageError{"give at least one file or folder"};
    return line;
}

}  // namespace torvex_info
