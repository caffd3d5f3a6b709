/*
 * Starts the converter named by TORVEX_BINARY as a child process with /dev/null as its input, and
 * captures its standard output and error through two pipes until both close or the deadline
 * passes. The limits shape the child's environment (NO_COLOR, ASAN_OPTIONS), its address-space
 * cap, and whether it switches to another user before exec. A child that runs past the deadline is
 * killed with SIGKILL and then waited for, and its end status fills the result's ChildEnd base.
 * lines_with then searches the captured standard output.
 */
#include "converter_run.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "child_output.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TORVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEX_UNDER_ASAN 1
#endif
#endif

namespace torvex::robustness {
namespace {

// Under AddressSanitizer the memory cap goes into ASAN_OPTIONS instead of setrlimit, so the
// sanitizer's large address space is not capped.
constexpr bool under_asan =
#if defined(TORVEX_UNDER_ASAN)
    true;
#else
    false;
#endif

std::string binary_path() {
    const char* binary = std::getenv("TORVEX_BINARY");
    // An empty value is refused like an unset one, before any pipe or fork is made.
    if (binary == nullptr || *binary == '\0') throw std::runtime_error("TORVEX_BINARY is not set");
    return binary;
}

// The environment of the child: ours, with plain output and a private config folder.
std::vector<std::string> child_environment(const ConverterLimits& limits) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // Inherited copies are dropped so that the entries appended below are the only ones the
        // child sees.
        if (text.starts_with("NO_COLOR=") || text.starts_with("ASAN_OPTIONS=")) continue;
        environment.emplace_back(text);
    }
    environment.emplace_back("NO_COLOR=1");
    std::string asan = "ASAN_OPTIONS=";
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan += inherited;
    // Shifting by 20 turns bytes into whole MiB, rounding down: a cap of 1 << 30 gives
    // max_allocation_size_mb=1024.
    if (under_asan && limits.memory_bytes) {
        // A larger allocation is reported as an error and ends the child abnormally.
        asan += ":allocator_may_return_null=0:max_allocation_size_mb=" +
                std::to_string(*limits.memory_bytes >> 20);
    }
    environment.push_back(asan);
    return environment;
}

struct Identity {
    uid_t user;
    gid_t group;
};

// Whom the child should become: "nobody" when we are root and are asked to drop rights.
std::optional<Identity> child_identity(const ConverterLimits& limits) {
    // Returning nothing leaves the child with our own ids.
    if (!limits.unprivileged || ::geteuid() != 0) return std::nullopt;
    if (const passwd* entry = ::getpwnam("nobody")) return Identity{entry->pw_uid, entry->pw_gid};
    return Identity{65534, 65534};
}

}  // namespace

// Matches substrings line by line, and a last line without a newline is still searched.
std::vector<std::string> ConverterRun::lines_with(const std::string& text) const {
    std::vector<std::string> lines;
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

ConverterRun run_converter(const std::vector<std::string>& arguments, const ConverterLimits& limits) {
    std::vector<std::string> argv_strings{binary_path()};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_strings = child_environment(limits);
    // Every allocation happens before fork, so the child only calls dup2, open, setrlimit, the id
    // changes and execve.
    std::vector<char*> argv = testing::null_terminated(argv_strings);
    std::vector<char*> envp = testing::null_terminated(env_strings);
    const std::optional<Identity> identity = child_identity(limits);

    int out_pipe[2];
    int err_pipe[2];
    // With O_CLOEXEC the original pipe ends close at exec, while the dup2 copies on standard
    // output and error stay open in the converter.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        const int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
        if (limits.memory_bytes && !under_asan) {
            const rlimit cap{*limits.memory_bytes, *limits.memory_bytes};
            ::setrlimit(RLIMIT_AS, &cap);
        }
        // Groups are set before the user, because after setuid a non-root process may no longer
        // change them. Exit 126 marks a failed switch and 127 a failed execve.
        if (identity && (::setgroups(0, nullptr) != 0 || ::setgid(identity->group) != 0 ||
                         ::setuid(identity->user) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    ConverterRun run;
    const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
    // read_until_closed returns false when the deadline comes before both pipes close.
    run.timed_out = !testing::read_until_closed(out_pipe[0], err_pipe[0], deadline, run.out, run.err);
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // The kill comes before the wait, so that waiting cannot block on a child that still runs.
    if (run.timed_out) ::kill(child, SIGKILL);

    static_cast<testing::ChildEnd&>(run) = testing::wait_for_child(child);
    return run;
}

}  // namespace torvex::robustness
