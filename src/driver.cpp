#include "driver.hpp"

#include <chrono>
#include <cstdint>

#include "collect_inputs.hpp"
#include "format_elapsed.hpp"
#include "format_scale.hpp"
#include "kadrun/console.hpp"
#include "kadrun/path_name.hpp"
#include "kadrun/utf8.hpp"
#include "options.hpp"
#include "routes.hpp"

#ifndef TORVEX_AUTHOR_URL
#error "TORVEX_AUTHOR_URL must come from the build settings"
#endif
#ifndef TORVEX_VERSION
#error "TORVEX_VERSION must come from the build settings"
#endif

namespace torvex {
namespace {

using kadrun::ConsoleColor;
using kadrun::console_print;

void print_banner() {
    const std::string separator(89, '-');
    console_print("Info", {{separator, ConsoleColor::White}});
    console_print("Info", {{"Torvex v" TORVEX_VERSION, ConsoleColor::White}});
    console_print("Info", {{"Author: ", ConsoleColor::White},
                           {"Quenmar", ConsoleColor::Pink},
                           {" (" TORVEX_AUTHOR_URL ")", ConsoleColor::White}});
    console_print("Info", {{"Desc: Movala & Formeld to Nexa converter.", ConsoleColor::White}});
    console_print("Info", {{separator, ConsoleColor::White}});
}

void print_converter_line(std::string text) {
    console_print("Converter", {{std::move(text), ConsoleColor::White}});
}

// Runs the route that the file's extension picks; true when the Nexa file was written.
// Gathering passes only files that have a route.
bool convert_file(const std::string& path, float scale) {
    const Route* route = route_for_path(path);
    return route != nullptr && route->convert(path, scale).has_value();
}

std::string elapsed_since(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed < elapsed.zero()) elapsed = elapsed.zero();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return format_elapsed(static_cast<std::uint64_t>(seconds.count()),
                          static_cast<std::uint32_t>(nanoseconds.count()));
}

}  // namespace

std::string display_file_name(std::string_view path) {
    const auto file_name = kadrun::path_file_name(path);
    return file_name ? kadrun::to_lossy_utf8(*file_name) : std::string();
}

void run(std::vector<std::string> arguments) {
    print_banner();
    const Options options = parse_options(std::move(arguments));
    const auto start = std::chrono::steady_clock::now();

    print_converter_line("Using a scale of " + format_scale(options.scale) +
                         ", configure with `--scale 1.0`");
    if (options.path_arguments.empty()) {
        console_print("Warning", {{"Either drag and drop files or folders onto the app, or use the command line!",
                                   ConsoleColor::Orange}});
        return;
    }
    print_converter_line("Received " + std::to_string(options.path_arguments.size()) +
                         " files/folders to convert");

    const std::vector<std::string> files = collect_inputs(options.path_arguments);
    print_converter_line("Found " + std::to_string(files.size()) + " Movala and Formeld files");

    std::uint32_t converted = 0;
    std::uint32_t failed = 0;
    for (const std::string& path : files) {
        const std::string name = display_file_name(path);
        console_print("Converter", {{"\u2022 Converting ", ConsoleColor::White},
                                    {"\"" + name + "\"", ConsoleColor::Green}});
        if (convert_file(path, options.scale)) {
            ++converted;
        } else {
            console_print("Error", {{"\u2022 Failed to convert: \"" + name + "\"", ConsoleColor::Red}});
            ++failed;
        }
    }

    const std::uint32_t total = converted + failed;
    print_converter_line("Finished with " + std::to_string(converted) + " of " + std::to_string(total) +
                         " assets converted in " + elapsed_since(start));
}

}  // namespace torvex
