// torvex-crashlog [FILE]: unscrambles a Torvex crash log and prints its text on standard
// output, byte for byte as the program composed it (no line feed is added). Without
// FILE it reads the current user's log, <config>/skellvane/torvex.crash. A file whose
// unscrambled text does not begin the way every crash text does is refused rather than
// printed as garbage.
//
// Exit status: 0 printed (or --help, --version), 1 the log could not be found, read or
// printed, or the file is not a crash log, 2 wrong usage.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "read_whole_file.hpp"
#include "torvex/crash_log_location.hpp"
#include "torvex/crash_scramble.hpp"
#include "torvex/crash_text_frame.hpp"

#ifndef TORVEX_VERSION
#error "TORVEX_VERSION must come from the build settings"
#endif

namespace {

constexpr std::string_view usage_line = "usage: torvex-crashlog [FILE]";

constexpr std::string_view help_text =
    "usage: torvex-crashlog [FILE]\n"
    "Prints a Torvex crash log as text. Without FILE it reads the current user's log,\n"
    "<config>/skellvane/torvex.crash (see torvex-crashlog(1)).\n"
    "\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Exit status: 0 printed, 1 not found, unreadable or not a crash log, 2 wrong usage.\n";

void print_error(std::string_view text) {
    std::fprintf(stderr, "torvex-crashlog: %.*s\n", static_cast<int>(text.size()), text.data());
}

bool write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

int print(std::string_view text) {
    if (write_all(STDOUT_FILENO, text)) return 0;
    print_error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        print_error(usage_line);
        return 2;
    }
    // A file that is really called --help can be given as ./--help.
    if (argc == 2 && std::string_view(argv[1]) == "--help") return print(help_text);
    if (argc == 2 && std::string_view(argv[1]) == "--version") return print("torvex-crashlog " TORVEX_VERSION "\n");

    std::string path;
    if (argc == 2) {
        path = argv[1];
    } else {
        const std::optional<std::filesystem::path> user_log = torvex::user_crash_log_path();
        if (!user_log) {
            print_error("no home folder to find the crash log in; give its path as FILE");
            return 1;
        }
        path = user_log->string();
    }

    std::string log;
    std::string reason;
    if (!read_whole_file(path.c_str(), log, reason)) {
        print_error("cannot read the crash log \"" + path + "\": " + reason);
        return 1;
    }
    torvex::scramble_crash_log(std::span<char>(log.data(), log.size()));
    if (!log.starts_with(torvex::crash_lead_in)) {
        print_error("\"" + path + "\" is not a Torvex crash log: unscrambled, it does not begin with \"" +
                    std::string(torvex::crash_lead_in) +
                    "\" (a log scrambled with another build's key does not either)");
        return 1;
    }
    return print(log);
}
