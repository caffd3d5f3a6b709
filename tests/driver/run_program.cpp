#include "run_program.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "unprivileged.hpp"

namespace {

constexpr auto time_limit = std::chrono::seconds(60);

std::vector<char*> as_argv(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun run_program(const ProgramSetup& setup) {
    ProgramRun run;
    const char* binary = std::getenv("TORVEX_BINARY");
    EXPECT_NE(binary, nullptr) << "TORVEX_BINARY is not set";
    if (binary == nullptr) return run;

    std::vector<std::string> argument_strings{binary};
    argument_strings.insert(argument_strings.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<std::string> environment_strings = setup.environment;
    std::vector<char*> argv = as_argv(argument_strings);
    std::vector<char*> envp = as_argv(environment_strings);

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

    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.standard_output, &run.standard_error};
    int open_pipes = 2;
    bool timed_out = false;
    while (open_pipes > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    if (timed_out) {
        ::kill(child, SIGKILL);
        ADD_FAILURE() << "torvex did not finish within the time limit";
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(in_pipe[1]);
    run.exited = !timed_out && WIFEXITED(status);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
