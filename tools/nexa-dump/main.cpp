// nexa-dump: shows a Nexa file as text or JSON, or checks Nexa files.
// Exit status: 0 done (every file valid for --check), 1 a file is unreadable, broken
// or (for --check) invalid, 2 wrong usage.

#include <cstdio>
#include <string>

#include "json_dump.hpp"
#include "options.hpp"
#include "output_sink.hpp"
#include "text_dump.hpp"
#include "kadrun/nexa_check.hpp"

namespace nexa_dump {
namespace {

constexpr int exit_ok = 0;
constexpr int exit_invalid = 1;
constexpr int exit_usage = 2;

void print_error(const std::string& message) { std::fprintf(stderr, "nexa-dump: %s\n", message.c_str()); }

int dump(const Options& options) {
    const std::string& path = options.files.front();
    auto bytes = kadrun::nexa_check::read_file_bytes(path);
    if (!bytes) {
        print_error(bytes.error().message);
        return exit_invalid;
    }
    auto file = kadrun::nexa_check::parse_nexa(*bytes, path);
    if (!file) {
        print_error(file.error().message);
        return exit_invalid;
    }
    OutputSink out(stdout);
    if (options.mode == Mode::Json)
        write_json_dump(*file, out);
    else
        write_text_dump(*file, options.all_values, out);
    if (!out.flush()) {
        print_error("cannot write the standard output");
        return exit_invalid;
    }
    return exit_ok;
}

// Problems go to standard error, one line each; a valid file prints nothing.
int check(const Options& options) {
    int status = exit_ok;
    OutputSink err(stderr);
    for (const auto& path : options.files) {
        auto bytes = kadrun::nexa_check::read_file_bytes(path);
        if (!bytes) {
            err << bytes.error().message << '\n';
            status = exit_invalid;
            continue;
        }
        for (const auto& problem : kadrun::nexa_check::check_nexa(*bytes)) {
            err << kadrun::nexa_check::format_nexa_problem(path, problem) << '\n';
            status = exit_invalid;
        }
    }
    return status;
}

int run(int argc, char** argv) {
    const auto parsed = parse_options(argc, argv);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        print_error(usage->reason);
        std::fprintf(stderr, "%s\n", usage_line);
        return exit_usage;
    }
    const auto& options = std::get<Options>(parsed);
    switch (options.mode) {
        case Mode::Help: std::printf("%s\n", usage_line); return exit_ok;
        case Mode::Check: return check(options);
        case Mode::Text:
        case Mode::Json: return dump(options);
    }
    return exit_usage;
}

}  // namespace
}  // namespace nexa_dump

int main(int argc, char** argv) { return nexa_dump::run(argc, argv); }
