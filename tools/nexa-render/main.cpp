// nexa-render: draws Nexa files: a model as a PNG picture, an animation as an SVG of
// curve plots. Exit status: 0 every picture written, 1 a file could not be read, drawn
// or written (the others are still drawn), 2 wrong usage.

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "kadrun/nexa_render/options.hpp"
#include "kadrun/nexa_render/render_file.hpp"

namespace kadrun::nexa_render {
namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

constexpr const char* help_text =
    "Draws Nexa files: a model (modl) as a PNG picture in a three-quarter view with its\n"
    "skeleton, an animation (anim) as an SVG of curve plots, one row per bone or blend shape.\n"
    "Each picture is written beside its file (walk.nexa gives walk.svg) unless -o says otherwise.\n"
    "\n"
    "  -o, --output OUT  the picture's file (one input) or a folder to write into\n"
    "  --size PIXELS     width and height of model pictures, 16 to 4096 (default 512)\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "Exit status: 0 every picture written, 1 a file could not be read, drawn or written,\n"
    "2 wrong usage.";

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int run(int argc, char** argv) {
    // Past a file-size limit a write fails with an error the file's line can report,
    // instead of the signal ending the program with its pictures half written.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto parsed = parse_options(argc, argv);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "nexa-render: %s\n%s\n", usage->reason.c_str(), usage_line);
        return exit_usage;
    }
    const auto& options = std::get<Options>(parsed);
    if (options.action == Action::Help) {
        std::printf("%s\n\n%s\n", usage_line, help_text);
        return exit_ok;
    }
    if (options.action == Action::Version) {
        std::printf("nexa-render %s\n", NEXA_RENDER_VERSION);
        return exit_ok;
    }
    OutputChoice choice;
    if (options.output) {
        if (is_folder(*options.output)) {
            choice.output_folder = *options.output;
        } else if (options.files.size() > 1) {
            std::fprintf(stderr, "nexa-render: -o names a file, but %zu files were given; name a folder\n%s\n",
                         options.files.size(), usage_line);
            return exit_usage;
        } else {
            choice.output_file = *options.output;
        }
    }
    int status = exit_ok;
    for (const auto& file : options.files) {
        const auto written = render_file(file, choice, options.size);
        if (written) {
            std::printf("%s\n", written->c_str());
        } else {
            std::fprintf(stderr, "%s\n", written.error().message.c_str());
            status = exit_failed;
        }
    }
    if (std::fflush(stdout) != 0) return exit_failed;
    return status;
}

}  // namespace
}  // namespace kadrun::nexa_render

int main(int argc, char** argv) { return kadrun::nexa_render::run(argc, argv); }
