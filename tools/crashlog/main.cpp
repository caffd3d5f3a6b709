// torvex-crashlog [FILE]: unscrambles a Torvex crash log and prints its text on standard
// output, byte for byte as the program composed it (no line feed is added). Without
// FILE it reads the current user's log, <config>/skellvane/torvex.crash.
//
// Exit status: 0 printed, 1 the log could not be read or printed, 2 wrong usage.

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

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        print_error("usage: torvex-crashlog [FILE]");
        return 2;
    }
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
    if (!write_all(STDOUT_FILENO, log)) {
        print_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 1;
    }
    return 0;
}
