// Times commands and records their peak resident memory:
//
//   measure --runs N [--before-each PROGRAM] -- <command> [args...] [-- <command> [args...]]...
//
// Runs the commands in turn, N rounds, so that a burst of load on the machine hits all
// of them alike; standard output goes to /dev/null. Prints one line per command: the
// least wall-clock seconds of its runs, the largest peak resident set in KiB and the
// least processor seconds (user and system) of its runs, the last two taken per child
// from wait4(2). Processor time leaves out the waits for a core that other jobs cause
// on a shared machine.
//
// An untimed round comes first, so that every timed run finds its inputs in the page
// cache. Before every run, outside the time taken, PROGRAM (if given) runs, to remove
// the outputs of earlier runs so that each run writes new files, and then sync(2), so
// that writing back one run's output does not take cores from the next. Fails when a
// command cannot start or exits with a status other than 0.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

namespace {

struct Measurement {
    double seconds = std::numeric_limits<double>::infinity();
    long peak_kib = 0;
    double processor_seconds = std::numeric_limits<double>::infinity();
};

// Runs `command` to its end; false when it could not run or did not exit with 0.
bool run(std::vector<char*>& command, int& status, rusage& usage) {
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("measure: fork");
        return false;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        ::execvp(command[0], command.data());
        std::perror("measure: exec");
        ::_exit(127);
    }
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("measure: wait4");
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "measure: %s ended with status %d\n", command[0], status);
        return false;
    }
    return true;
}

// Prepares and times one run of `command`; false when either could not run or failed.
bool run_once(std::vector<char*>& before, std::vector<char*>& command, Measurement& measurement) {
    int status = 0;
    rusage usage{};
    if (!before.empty() && !run(before, status, usage)) return false;
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    if (!run(command, status, usage)) return false;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    measurement.seconds = std::min(measurement.seconds, elapsed.count());
    measurement.peak_kib = std::max(measurement.peak_kib, usage.ru_maxrss);
    const auto seconds_of = [](timeval time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    measurement.processor_seconds =
        std::min(measurement.processor_seconds, seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime));
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: measure --runs N [--before-each PROGRAM] -- <command> [args...] [-- <command> [args...]]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::string_view(argv[1]) != "--runs") return usage();
    int runs = 0;
    const std::string_view runs_text(argv[2]);
    const auto [end, code] = std::from_chars(runs_text.data(), runs_text.data() + runs_text.size(), runs);
    if (code != std::errc{} || end != runs_text.data() + runs_text.size() || runs < 1) return usage();

    int next = 3;
    std::vector<char*> before;
    if (next + 1 < argc && std::string_view(argv[next]) == "--before-each") {
        before = {argv[next + 1], nullptr};
        next += 2;
    }
    if (next >= argc || std::string_view(argv[next]) != "--") return usage();

    std::vector<std::vector<char*>> commands;
    for (int i = next; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") {
            commands.emplace_back();
            continue;
        }
        commands.back().push_back(argv[i]);
    }
    for (auto& command : commands) {
        if (command.empty()) return usage();
        command.push_back(nullptr);
    }

    std::vector<Measurement> measurements(commands.size());
    for (auto& command : commands) {
        Measurement warm_up;
        if (!run_once(before, command, warm_up)) return 1;
    }
    for (int round = 0; round < runs; ++round)
        for (std::size_t c = 0; c < commands.size(); ++c)
            if (!run_once(before, commands[c], measurements[c])) return 1;
    for (const Measurement& m : measurements)
        std::printf("%.6f %ld %.6f\n", m.seconds, m.peak_kib, m.processor_seconds);
    return 0;
}
