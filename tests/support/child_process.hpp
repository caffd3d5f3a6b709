#pragma once
// Runs a built program in a child process as a user or a script would: chosen
// arguments, environment, folder, limits and user, standard output captured (or a pipe
// whose reader has gone, or closed), with a time limit. The one way the tests start
// programs.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvex::testing {

enum class StandardInput {
    Null,       // /dev/null: reads see the end at once
    EmptyPipe,  // a pipe kept open and empty: a program that read it would wait until the time limit
};

enum class StandardOutput {
    Captured,    // standard output and error are pipes read by the test
    ClosedPipe,  // standard output is a pipe whose read end is closed before the program starts
    Closed,      // standard input, output and error are all closed
};

// Exit statuses of the child when it could not start the program as asked.
inline constexpr int exit_status_cannot_drop_root = 125;
inline constexpr int exit_status_cannot_set_up = 126;  // folder or limits
inline constexpr int exit_status_cannot_start = 127;

struct ChildSetup {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // the whole environment, "NAME=value" entries
    StandardInput input = StandardInput::Null;
    StandardOutput output = StandardOutput::Captured;
    std::optional<mode_t> umask;
    std::string working_folder;                      // empty: the test's own
    std::optional<std::size_t> address_space_bytes;  // RLIMIT_AS
    // RLIMIT_FSIZE. SIGXFSZ keeps its default action, as under a shell's ulimit -f, so a
    // program that does not ignore it itself is ended by an oversized write.
    std::optional<std::size_t> file_size_bytes;
    // Runs the program as the user "nobody" when the test runs as root, for whom
    // permission bits would block nothing.
    bool without_root = false;
    std::chrono::seconds timeout{60};
    // When true, a child that outlives `timeout` is killed and run_child throws; when
    // false it is killed and the run says `timed_out`.
    bool timeout_fails = true;
};

// How a child ended.
struct ChildEnd {
    bool exited = false;   // through exit(); otherwise `signal` says how it ended
    int exit_status = -1;  // when `exited`
    int signal = 0;        // when ended by a signal
};

// Waits for `child` to end (through interruptions) and says how it ended.
ChildEnd wait_for_child(pid_t child);

// How a child ended and what it printed.
struct ChildRun : ChildEnd {
    bool timed_out = false;
    std::chrono::duration<double> elapsed{};  // from the start of the child to its end
    long peak_rss_kib = 0;                      // the child's largest resident set
    std::string out;  // standard output
    std::string err;  // standard error

    // An account of the run for assertion messages.
    std::string describe() const;
    // The lines of `out` that contain `text`.
    std::vector<std::string> lines_with(const std::string& text) const;
};

// Throws std::runtime_error when the child cannot be started (pipes, fork) or, with
// `timeout_fails`, did not finish in time.
ChildRun run_child(const ChildSetup& setup);

// `program` with `arguments`, in this process's environment plus `extra_environment`
// ("NAME=value" entries, which replace inherited ones of the same name).
ChildRun run_program(const std::string& program, std::vector<std::string> arguments,
                     const std::vector<std::string>& extra_environment = {});

// This process's environment, without the entries whose names are in `left_out`.
std::vector<std::string> current_environment(const std::vector<std::string>& left_out = {});

// The built converter: TORVEX_BINARY from the environment; throws when it is not set.
std::string torvex_binary();

// The user and group a child runs as when it gives up root: "nobody".
struct Identity {
    uid_t user;
    gid_t group;
};
Identity unprivileged_identity();

// For a freshly forked child: drops root for good (groups, group, user) when it is
// root. False when it was root and could not drop it. Only system calls, so it is safe
// between fork and exec.
bool give_up_root(Identity identity) noexcept;

}  // namespace torvex::testing
