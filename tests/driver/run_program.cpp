/*
 * Starts the binary named by TORVEX_BINARY in a forked child with the setup's arguments,
 * environment, working folder, root and file-size settings. It collects the child's standard
 * output and error through pipes until both close or the 60-second limit passes. The child either
 * becomes the program through execve or exits with a status naming the step that failed: 125 for
 * root, 126 for the folder change, 127 for the rest. The parent then reaps the child and reports
 * whether it ended normally.
 */
#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "child_output.hpp"
#include "unprivileged.hpp"

namespace {

constexpr auto time_limit = std::chrono::seconds(60);

}  // namespace

ProgramRun run_program(const ProgramSetup& setup) {
    ProgramRun run;
    const char* binary = std::getenv("TORVEX_BINARY");
    EXPECT_NE(binary, nullptr) << "TORVEX_BINARY is not set";
    // With no binary there is nothing to run, and the default ProgramRun is returned: not exited,
    // status -1.
    if (binary == nullptr) return run;

    std::vector<std::string> argument_strings{binary};
    argument_strings.insert(argument_strings.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environment_strings = setup.environment;
    std::vector<char*> argv = torvex::testing::null_terminated(argument_strings);
    std::vector<char*> envp = torvex::testing::null_terminated(environment_strings);

    // O_CLOEXEC keeps every pipe end out of the executed program. dup2 makes copies without the
    // flag, so only descriptors 0, 1 and 2 reach it.
    int out_pipe[2], err_pipe[2], in_pipe[2];
    EXPECT_EQ(::pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
    // Standard input stays open and empty: a program that read it would wait forever.
    EXPECT_EQ(::pipe2(in_pipe, O_CLOEXEC), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        if (setup.close_standard_descriptors) {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        } else {
            ::dup2(in_pipe[0], STDIN_FILENO);
            ::dup2(out_pipe[1], STDOUT_FILENO);
            ::dup2(err_pipe[1], STDERR_FILENO);
        }
        if (setup.without_root && !give_up_root()) ::_exit(exit_status_cannot_drop_root);
        if (setup.file_size_limit >= 0) {
            // An oversized write then fails with EFBIG instead of ending the program; the
            // ignored signal is kept across exec.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            // Only the soft limit changes. The hard limit read by getrlimit is kept, so setrlimit
            // fails if the requested size exceeds it.
            limit.rlim_cur = static_cast<rlim_t>(setup.file_size_limit);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(exit_status_cannot_start);
        }
        if (::chdir(setup.working_folder.c_str()) != 0) ::_exit(126);
        ::execve(binary, argv.data(), envp.data());
        ::_exit(exit_status_cannot_start);
    }
    EXPECT_GT(child, 0);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    ::close(in_pipe[0]);

    const bool timed_out = !torvex::testing::read_until_closed(
        out_pipe[0], err_pipe[0], std::chrono::steady_clock::now() + time_limit, run.standard_output,
        run.standard_error);
    // Killing the child keeps wait_for_child from blocking on a program that never ends.
    if (timed_out) {
        ::kill(child, SIGKILL);
        ADD_FAILURE() << "torvex did not finish within the time limit";
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);

    const torvex::testing::ChildEnd end = torvex::testing::wait_for_child(child);
    ::close(in_pipe[1]);
    // A child killed for the time limit counts as not exited, whatever the wait reported.
    run.exited = !timed_out && end.exited;
    run.exit_status = end.exit_status;
    return run;
}
