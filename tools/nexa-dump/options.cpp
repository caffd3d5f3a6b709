/*
 * Turns argv into an Options or a UsageError in one pass. Flags are only noted while scanning, and
 * the mode is chosen after the loop, so flag order does not matter. The exception is --help or -h,
 * which returns as soon as it is seen, so an unknown option after it is never reported.
 */
#include "options.hpp"

#include <string_view>

namespace nexa_dump {

std::variant<Options, UsageError> parse_options(int argc, char** argv) {
    Options options;
    bool json = false;
    bool check = false;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" or an empty argument is shorter than two characters, so it counts as a file
        // name, as does every argument after "--".
        if (options_ended || arg.size() < 2 || arg[0] != '-') {
            options.files.emplace_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (arg == "--all") {
            options.all_values = true;
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--help" || arg == "-h") {
            options.mode = Mode::Help;
            return options;
        } else {
            return UsageError{"unknown option " + std::string(arg)};
        }
    }
    // --check accepts many files but no dump flags. A dump needs exactly one file, so "nexa-dump a
    // b" is wrong usage.
    if (check) {
        if (json || options.all_values) return UsageError{"--check takes no other option"};
        if (options.files.empty()) return UsageError{"--check needs at least one file"};
        options.mode = Mode::Check;
        return options;
    }
    if (options.files.size() != 1) return UsageError{"give exactly one file to dump"};
    options.mode = json ? Mode::Json : Mode::Text;
    return options;
}

}  // namespace nexa_dump
