// torvex-info [--json] [--scale F] PATH...: what is in Movala and Formeld files, and why
// one would not convert. Paths are gathered as the converter gathers them; each source
// file goes through the converter's own route (reader, scale, export into a tree, the
// writer's size checks) and nothing is written.
//
// Exit status: 0 every file would convert, 1 a file would not or a path gave no file,
// 2 wrong usage.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.hpp"
#include "gather_inputs.hpp"
#include "inspection.hpp"
#include "render.hpp"

#ifndef TORVEX_VERSION
#error "TORVEX_VERSION must come from the build settings"
#endif

namespace torvex_info {
namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

constexpr const char* help_text =
    "Shows what Movala (.movala) and Formeld (.formeld) files hold and the size of the Nexa\n"
    "file each would give, or why one would not convert. Files and folders are taken as\n"
    "torvex takes them (folders one level deep); nothing is written.\n"
    "\n"
    "  --json       one JSON document (an array of objects) on standard output\n"
    "  --scale F    the factor torvex would apply to positions (default 1)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "A file that would not convert gives one line on standard error: FILE: offset N: message.\n"
    "Exit status: 0 every file would convert, 1 one would not or a path gave no file, 2 wrong usage.\n";

// Standard output and error, with a failed write remembered: a summary that did not
// reach its reader must not end with status 0.
bool write_text(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

int inspect_all(const CommandLine& line) {
    const torvex::Gathering gathering = torvex::gather_inputs(line.paths);
    bool all_convert = gathering.empty_arguments.empty();
    bool written = true;
    std::vector<std::string> objects;
    for (const std::string& path : gathering.files) {
        const Inspection inspection = inspect(path, line.scale);
        if (inspection.error) {
            all_convert = false;
            written &= write_text(stderr, failure_line(inspection) + "\n");
        } else if (!line.json) {
            written &= write_text(stdout, text_summary(inspection));
        }
        if (line.json) objects.push_back(json_file(inspection));
    }
    for (const torvex::EmptyArgument& empty : gathering.empty_arguments) {
        written &= write_text(stderr, empty_argument_line(empty) + "\n");
        if (line.json) objects.push_back(json_argument(empty));
    }
    if (line.json) {
        std::string document = "[";
        for (std::size_t i = 0; i < objects.size(); ++i) document += (i > 0 ? ",\n  " : "\n  ") + objects[i];
        document += objects.empty() ? "]\n" : "\n]\n";
        written &= write_text(stdout, document);
    }
    written &= std::fflush(stdout) == 0;
    if (!written) {
        std::fprintf(stderr, "torvex-info: cannot write the output\n");
        return exit_failed;
    }
    return all_convert ? exit_ok : exit_failed;
}

int run(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    auto parsed = parse_command_line(std::move(arguments));
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "torvex-info: %s\n%s\n", usage->reason.c_str(), usage_line);
        return exit_usage;
    }
    const CommandLine& line = std::get<CommandLine>(parsed);
    switch (line.mode) {
        case Mode::Help: std::printf("%s\n\n%s", usage_line, help_text); return exit_ok;
        case Mode::Version: std::printf("torvex-info %s\n", TORVEX_VERSION); return exit_ok;
        case Mode::Inspect: break;
    }
    return inspect_all(line);
}

}  // namespace
}  // namespace torvex_info

int main(int argc, char** argv) { return torvex_info::run(argc, argv); }
