/*
 * Drives one conversion run. It prints the banner, parses the options, gathers the input files,
 * and then converts each file through the route its extension picks, counting successes and
 * failures. A single RunOutputs, shared across the loop, claims each output path before converting
 * and records it afterwards, which catches sources whose output another source already wrote. When
 * a run report can be created, it receives the empty arguments, one record per file with sizes and
 * timings, and the totals. Without a report, file sizes are never examined.
 */
#include "driver.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "collect_inputs.hpp"
#include "format_elapsed.hpp"
#include "format_scale.hpp"
#include "kadrun/console.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/path_name.hpp"
#include "kadrun/utf8.hpp"
#include "options.hpp"
#include "quoted_path.hpp"
#include "routes.hpp"
#include "run_outputs.hpp"
#include "run_report.hpp"

#ifndef TORVEX_AUTHOR_URL
#error "TORVEX_AUTHOR_URL must come from the build settings"
#endif
#ifndef TORVEX_VERSION
#error "TORVEX_VERSION must come from the build settings"
#endif

namespace torvex {
namespace {

using kadrun::ConsoleColor;
using kadrun::ConsoleLineEnd;
using kadrun::console_print;

void print_banner() {
    const std::string separator(89, '-');
    console_print("Info", {{separator, ConsoleColor::White}});
    // TORVEX_VERSION must be a string literal from the build settings, because it is joined to the
    // text at compile time.
    console_print("Info", {{"Torvex v" TORVEX_VERSION, ConsoleColor::White}});
    console_print("Info", {{"Author: ", ConsoleColor::White},
                           {"Quenmar", ConsoleColor::Pink},
                           {" (" TORVEX_AUTHOR_URL ")", ConsoleColor::White}});
    console_print("Info", {{"Desc: Movala & Formeld to Nexa converter.", ConsoleColor::White}});
    console_print("Info", {{separator, ConsoleColor::White}});
}

// Converter lines keep the console style by default; of this file's calls, only the final summary
// passes ResetStyle.
void print_converter_line(std::string text, ConsoleLineEnd end = ConsoleLineEnd::KeepStyle) {
    console_print("Converter", {{std::move(text), ConsoleColor::White}}, end);
}

// Runs the route that the file's extension picks (gathering passes only files that have
// one), unless another source of this run already wrote the same output.
kadrun::Result<void> convert_file(const std::string& path, float scale, RunOutputs& outputs) {
    const Route* route = route_for_path(path);
    // A null route becomes an InvalidData error attached to the path instead of being
    // dereferenced.
    if (route == nullptr)
        return kadrun::in_file(kadrun::make_error(kadrun::ErrorKind::InvalidData, "not a Movala or Formeld file"), path);
    // The claim comes before the conversion, so a refused claim fails this file without running
    // its route; record is reached only when the conversion succeeded.
    KADRUN_TRY_ASSIGN(const OutputClaim claim, outputs.claim(path, kadrun::nexa_output_path(path)));
    KADRUN_TRY(route->convert(path, scale));
    outputs.record(claim);
    return kadrun::success();
}

// The size of the file at `path`, following links; none when it cannot be examined.
std::optional<std::uint64_t> file_size(const std::string& path) {
    struct stat status {};
    // A path with an embedded NUL would be cut short by c_str and would name a different file, so
    // it counts as one that cannot be examined.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

std::chrono::nanoseconds elapsed_since(std::chrono::steady_clock::time_point start) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Clamping at zero means the unsigned casts in elapsed_text never receive a negative count.
    if (elapsed < elapsed.zero()) elapsed = elapsed.zero();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed);
}

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
    // Splits the duration into whole seconds and a remainder below one second, as format_elapsed
    // requires: 1,500,000,000ns gives 1 and 500,000,000, shown as 1.5s.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
    return format_elapsed(static_cast<std::uint64_t>(seconds.count()),
                          static_cast<std::uint32_t>(nanoseconds.count()));
}

}  // namespace

std::string display_file_name(std::string_view path) {
    const auto file_name = kadrun::path_file_name(path);
    return file_name ? kadrun::to_terminal_safe_utf8(*file_name) : std::string();
}

void run(std::vector<std::string> arguments) {
    print_banner();
    const Options options = parse_options(std::move(arguments));
    // The clock starts after the banner and option parsing, so neither is counted in the elapsed
    // time.
    const auto start = std::chrono::steady_clock::now();

    print_converter_line("Using a scale of " + format_scale(options.scale) +
                         ", configure with `--scale 1.0`");
    // The report is replaced at the start of the run; without it the run goes on.
    std::unique_ptr<RunReport> report;
    // The error from from_environment supplies the file and message for the warning; after a
    // failure, report stays null for the rest of the run.
    if (auto created = RunReport::from_environment()) {
        report = std::move(created).value();
    } else {
        console_print("Warning", {{"Failed to create the run report " + quote_path(created.error().file) + ": " +
                                       created.error().message + "; the run goes on without it",
                                   ConsoleColor::Orange}});
    }
    if (options.path_arguments.empty()) {
        console_print("Warning",
                      {{"Either drag and drop files or folders onto the app, or use the command line!",
                        ConsoleColor::Orange}},
                      ConsoleLineEnd::ResetStyle);
        // With no path arguments the run ends early, but a report still receives all-zero totals
        // and the elapsed time.
        if (report) report->totals(0, 0, 0, elapsed_since(start));
        return;
    }
    print_converter_line("Received " + std::to_string(options.path_arguments.size()) +
                         " files/folders to convert");

    const Gathering gathering = gather_inputs(options.path_arguments);
    print_unlistable_folders(gathering);
    const std::vector<std::string>& files = gathering.files;
    // Arguments that gave no file are reported before any conversion starts, in the order
    // gathering listed them.
    if (report)
        for (const EmptyArgument& empty : gathering.empty_arguments) report->argument(empty);
    print_converter_line("Found " + std::to_string(files.size()) + " Movala and Formeld files");

    RunOutputs outputs;
    std::uint32_t converted = 0;
    std::uint32_t failed = 0;
    // Files are converted in gathering order; a failure only increases the failed count, and the
    // loop goes on to the next file.
    for (const std::string& path : files) {
        const std::string name = display_file_name(path);
        console_print("Converter", {{"\u2022 Converting ", ConsoleColor::White},
                                    {"\"" + name + "\"", ConsoleColor::Green}});
        const auto file_start = std::chrono::steady_clock::now();
        // The input size is examined before the conversion, and only when a report exists, because
        // nothing else uses it.
        const std::optional<std::uint64_t> input_size = report ? file_size(path) : std::nullopt;
        const kadrun::Result<void> outcome = convert_file(path, options.scale, outputs);
        if (outcome) {
            ++converted;
        } else {
            console_print("Error", {{"\u2022 Failed to convert: \"" + name + "\"", ConsoleColor::Red}});
            ++failed;
        }
        if (report) {
            // The output path is derived again from the source path for the record, and its size
            // is examined only after a successful conversion.
            const std::string output_path = kadrun::nexa_output_path(path);
            report->file(FileRecord{
                .path = path,
                .output_path = output_path,
                .error = outcome ? nullptr : &outcome.error(),
                .input_size = input_size,
                .output_size = outcome ? file_size(output_path) : std::nullopt,
                .elapsed = elapsed_since(file_start),
            });
        }
    }

    // Each file increases exactly one of the two counters, so total is the number of files
    // attempted.
    const std::uint32_t total = converted + failed;
    const auto elapsed = elapsed_since(start);
    // The last line gives the terminal its own colours back.
    print_converter_line("Finished with " + std::to_string(converted) + " of " + std::to_string(total) +
                             " assets converted in " + elapsed_text(elapsed),
                         ConsoleLineEnd::ResetStyle);
    // The report receives the same elapsed time the summary line showed, along with the gathered
    // file count.
    if (report) report->totals(files.size(), converted, failed, elapsed);
}

}  // namespace torvex
