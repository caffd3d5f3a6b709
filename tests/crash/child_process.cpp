/*
 * Starts a program in a child process with exactly the given arguments and environment. Its
 * standard input comes from /dev/null and its standard output and error go to pipes, and the
 * umask, working folder and address-space cap are applied in the child before exec. The parent
 * reads both pipes until they close or the deadline passes, kills the child on timeout, and then
 * waits for it to record how it ended. Exit codes 126, 125 and 127 mark a failed chdir, setrlimit
 * and execve.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sstream>

#include "child_output.hpp"

namespace torvex::crash_tests {
namespace {

// The limit on reading the child's output, counted from the moment reading starts.
constexpr auto time_limit = std::chrono::seconds(60);

std::string from_environment(const char* name) {
    const char* value = std::getenv(name);
    // A missing or empty variable records a test failure, but the empty string is still returned
    // so the caller can go on.
    EXPECT_TRUE(value != nullptr && *value != '\0') << name << " is not set";
    return value != nullptr ? value : "";
}

}  // namespace

std::string torvex_binary() { return from_environment("TORVEX_BINARY"); }
// Built alongside this test; its path is compiled in.
std::string crashlog_binary() { return TORVEX_CRASHLOG_BINARY; }

ChildRun run_child(const ChildSetup& setup) {
    ChildRun run;
    std::vector<std::string> argument_strings{setup.program};
    argument_strings.insert(argument_strings.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environment_strings = setup.environment;
    // The argument and environment arrays are built before the fork so that the child does no
    // allocation; argv[0] is the program path that execve runs.
    const std::vector<char*> argv = testing::null_terminated(argument_strings);
    const std::vector<char*> envp = testing::null_terminated(environment_strings);

    int out_pipe[2];
    int err_pipe[2];
    // With O_CLOEXEC the pipe ends close on exec; the copies made by dup2 do not have the flag, so
    // only standard output and error stay open in the program.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return run;
    }
    // With the read end gone before the child starts, its first write fails with EPIPE.
    if (setup.output == StandardOutput::ClosedPipe) {
        ::close(out_pipe[0]);
        // The -1 marks this end as already closed, so it is skipped when the read ends are closed
        // later.
        out_pipe[0] = -1;
    }

    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int null_in = ::open("/dev/null", O_RDONLY);
        // If /dev/null cannot be opened, the child keeps the test's own standard input.
        if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::umask(setup.umask);
        if (!setup.working_folder.empty() && ::chdir(setup.working_folder.c_str()) != 0) ::_exit(126);
        if (setup.address_space_bytes) {
            // The soft and hard limits are both set, so the program cannot raise the cap again.
            const rlimit cap{*setup.address_space_bytes, *setup.address_space_bytes};
            if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(125);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    // The parent's write ends are already closed, so the reads see end-of-file once the child's
    // copies close. A false result means the deadline passed.
    run.timed_out = !testing::read_until_closed(out_pipe[0], err_pipe[0], std::chrono::steady_clock::now() + time_limit,
                                                run.out, run.err);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    if (run.timed_out) {
        ::kill(child, SIGKILL);
        ADD_FAILURE() << setup.program << " did not finish in time";
    }

    // Only the ChildEnd base is assigned, which keeps out, err and timed_out. Waiting after the
    // kill also reaps the child.
    static_cast<testing::ChildEnd&>(run) = testing::wait_for_child(child);
    return run;
}

}  // namespace torvex::crash_tests
