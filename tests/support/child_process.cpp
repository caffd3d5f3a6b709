/*
 * run_child turns a ChildSetup into argv and envp arrays, creates close-on-exec pipes, looks up
 * the unprivileged identity and forks. The child runs start_program, which rewires descriptors 0
 * to 2 and applies umask, root drop, limits and folder before execve. The parent closes its copies
 * of the write ends, collects both outputs with poll until they close or the deadline passes,
 * kills on timeout, and reaps with wait4 to get elapsed time and peak memory. run_program and
 * current_environment build the environment from this process's own, with overrides replacing
 * inherited names.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace torvex::testing {
namespace {

// Pointers to `strings`, then a null pointer, as execve wants them; valid while
// `strings` is unchanged.
std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// It reads errno, so it must be called right after the failing call, before anything else can
// change errno.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Appends what arrives on `out_fd` and `err_fd` to `out` and `err` until both are closed
// by the writer; a descriptor of -1 is not read. False when `deadline` passed first (or
// polling failed). The descriptors stay open.
bool read_until_closed(int out_fd, int err_fd, std::chrono::steady_clock::time_point deadline, std::string& out,
                       std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
    char chunk[65536];
    while (open_count > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A closed writer shows as POLLHUP in revents, and the read then returns 0, which
            // retires that descriptor.
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // A negative fd makes poll ignore the entry, so a finished stream no longer wakes
                // the loop.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

// Waits for `child` to end (through interruptions) and says how it ended; `usage` gets
// what it used.
ChildEnd wait_for_child_using(pid_t child, rusage& usage) {
    int status = 0;
    // wait4 is used instead of waitpid because it also fills in the child's resource use.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    if (end.exited) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Without an '=', find gives npos and the whole entry counts as the name.
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// In the child, before exec: only async-signal-safe calls.
[[noreturn]] void start_program(const ChildSetup& setup, char* const* argv, char* const* envp, int in_fd,
                                int out_fd, int err_fd, const Identity& identity) {
    // With all three closed, the program's own first opened files receive descriptors 0 to 2.
    if (setup.output == StandardOutput::Closed) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::close(STDERR_FILENO);
    } else {
        ::dup2(in_fd, STDIN_FILENO);
        ::dup2(out_fd, STDOUT_FILENO);
        ::dup2(err_fd, STDERR_FILENO);
    }
    if (setup.umask) ::umask(*setup.umask);
    // Root is dropped before chdir, so the working folder must be reachable by the unprivileged
    // user.
    if (setup.without_root && !give_up_root(identity)) ::_exit(exit_status_cannot_drop_root);
    if (setup.file_size_bytes) {
        // SIGXFSZ keeps its default action, as under a shell's ulimit -f: keeping an
        // oversized write from ending the run is the program's own job.
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit changes; the hard limit read back stays, and a soft value above it
        // makes setrlimit fail and the child exit with 126.
        limit.rlim_cur = static_cast<rlim_t>(*setup.file_size_bytes);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(exit_status_cannot_set_up);
    }
    if (!setup.working_folder.empty() && ::chdir(setup.working_folder.c_str()) != 0)
        ::_exit(exit_status_cannot_set_up);
    if (setup.address_space_bytes) {
        // Soft and hard limits are equal, so the program cannot raise it. It is set last, so if
        // the new image does not fit, execve fails and the child exits with 127.
        const rlimit cap{*setup.address_space_bytes, *setup.address_space_bytes};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(exit_status_cannot_set_up);
    }
    ::execve(argv[0], argv, envp);
    ::_exit(exit_status_cannot_start);
}

}  // namespace

// The resource use is read and discarded.
ChildEnd wait_for_child(pid_t child) {
    rusage usage{};
    return wait_for_child_using(child, usage);
}

std::string ChildRun::describe() const {
    std::ostringstream text;
    if (timed_out) text << "timed out; ";
    if (exited) text << "exit status " << exit_status;
    else text << "ended by signal " << signal;
    // Each stream is cut to its first 4000 characters to keep failure messages short.
    text << "\n--- stdout ---\n" << out.substr(0, 4000) << "\n--- stderr ---\n" << err.substr(0, 4000);
    return text.str();
}

std::vector<std::string> ChildRun::lines_with(const std::string& text) const {
    std::vector<std::string> lines;
    // A final line without a newline is still tested.
    std::istringstream stream(out);
    for (std::string line; std::getline(stream, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}

ChildRun run_child(const ChildSetup& setup) {
    // argv[0] is also the path handed to execve, which does no PATH search, so `program` must be a
    // path.
    std::vector<std::string> argument_strings{setup.program};
    argument_strings.insert(argument_strings.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environment_strings = setup.environment;
    // The pointers refer into these string vectors, which must stay unchanged until fork; the
    // child works on its own copy.
    const std::vector<char*> argv = null_terminated(argument_strings);
    const std::vector<char*> envp = null_terminated(environment_strings);
    // Looked up before fork: the password database is not safe to read in the child.
    const Identity identity = setup.without_root ? unprivileged_identity() : Identity{0, 0};

    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2] = {-1, -1};
    // Close-on-exec makes the original pipe ends vanish at execve, leaving only the dup2 copies.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) fail("pipe2");
    // The parent keeps the write end open until the child has been reaped, so the child's reads
    // never see an end.
    if (setup.input == StandardInput::EmptyPipe) {
        if (::pipe2(in_pipe, O_CLOEXEC) != 0) fail("pipe2");
    } else {
        // With /dev/null, in_pipe[1] stays -1 and the later close skips it.
        in_pipe[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (in_pipe[0] < 0) fail("open /dev/null");
    }
    // With the read end gone before the child starts, its first write fails with EPIPE.
    if (setup.output == StandardOutput::ClosedPipe) {
        ::close(out_pipe[0]);
        // -1 makes read_until_closed skip standard output and the later close skip it too.
        out_pipe[0] = -1;
    }

    // Taken before fork, so elapsed includes fork and exec; the read deadline starts only after
    // fork.
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) fail("fork");
    // start_program never returns; the child either becomes the program or exits.
    if (child == 0) start_program(setup, argv.data(), envp.data(), in_pipe[0], out_pipe[1], err_pipe[1], identity);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);

    // The parent closed its write ends just above, so each pipe reports its end only when the
    // child, and anything it passed the pipe to, has closed it.
    ChildRun run;
    run.timed_out = !read_until_closed(out_pipe[0], err_pipe[0], std::chrono::steady_clock::now() + setup.timeout,
                                       run.out, run.err);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (run.timed_out) ::kill(child, SIGKILL);
    rusage usage{};
    // Assigning through the base sets only exited, exit_status and signal, leaving timed_out, out
    // and err as read.
    static_cast<ChildEnd&>(run) = wait_for_child_using(child, usage);
    run.elapsed = std::chrono::steady_clock::now() - started;
    // Linux reports ru_maxrss in kilobytes.
    run.peak_rss_kib = usage.ru_maxrss;
    if (in_pipe[1] >= 0) ::close(in_pipe[1]);
    // The throw comes after the child is reaped, so no unreaped child is left behind.
    if (run.timed_out && setup.timeout_fails)
        throw std::runtime_error(setup.program + " did not finish within the time limit; " + run.describe());
    return run;
}

ChildRun run_program(const std::string& program, std::vector<std::string> arguments,
                     const std::vector<std::string>& extra_environment) {
    std::vector<std::string> replaced;
    // Inherited entries with an override's name are dropped, and the override is appended after
    // them.
    for (const std::string& entry : extra_environment) replaced.emplace_back(entry_name(entry));
    ChildSetup setup;
    setup.program = program;
    setup.arguments = std::move(arguments);
    setup.environment = current_environment(replaced);
    setup.environment.insert(setup.environment.end(), extra_environment.begin(), extra_environment.end());
    return run_child(setup);
}

std::vector<std::string> current_environment(const std::vector<std::string>& left_out) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool keep = true;
        // Names are compared exactly, so a differently cased name is kept.
        for (const std::string& name : left_out) keep = keep && entry_name(text) != name;
        if (keep) environment.emplace_back(text);
    }
    return environment;
}

std::string torvex_binary() {
    const char* binary = std::getenv("TORVEX_BINARY");
    // An empty value is treated the same as an unset one.
    if (binary == nullptr || *binary == '\0') throw std::runtime_error("TORVEX_BINARY is not set");
    return binary;
}

Identity unprivileged_identity() {
    // Without a "nobody" entry in the password database, ids 65534 are used.
    if (const passwd* entry = ::getpwnam("nobody")) return Identity{entry->pw_uid, entry->pw_gid};
    return Identity{65534, 65534};
}

bool give_up_root(Identity identity) noexcept {
    // A process that is not root changes nothing and succeeds, so without_root costs nothing for
    // an ordinary user.
    if (::geteuid() != 0) return true;
    // Groups are cleared and the group set before setuid, since after giving up the root user
    // neither can be changed; the final check confirms root is really gone.
    return ::setgroups(0, nullptr) == 0 && ::setgid(identity.group) == 0 && ::setuid(identity.user) == 0 &&
           ::geteuid() != 0;
}

}  // namespace torvex::testing
