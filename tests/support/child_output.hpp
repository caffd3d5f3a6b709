#pragma once
// The parent's side of running a program in a child process for a test: argv and envp
// arrays for execve, reading the child's standard output and error until both pipes
// close, and waiting for how it ended. What the child sets up before exec stays with
// each caller.

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace torvex::testing {

// Pointers to `strings`, then a null pointer, as execve wants them; valid while
// `strings` is unchanged.
inline std::vector<char*> null_terminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Appends what arrives on `out_fd` and `err_fd` to `out` and `err` until both are closed
// by the writer; a descriptor of -1 is not read. False when `deadline` passed first (or
// polling failed). The descriptors stay open.
inline bool read_until_closed(int out_fd, int err_fd, std::chrono::steady_clock::time_point deadline,
                              std::string& out, std::string& err) {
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
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

// How a child ended.
struct ChildEnd {
    bool exited = false;  // through exit(); otherwise `signal` says how it ended
    int exit_status = -1;  // when `exited`
    int signal = 0;        // when ended by a signal
};

// How a child ended and what it printed.
struct CapturedRun : ChildEnd {
    bool timed_out = false;
    std::string out;  // standard output
    std::string err;  // standard error

    // An account of the run for assertion messages.
    std::string describe() const {
        std::ostringstream text;
        if (timed_out) text << "timed out; ";
        if (exited) text << "exit status " << exit_status;
        else text << "ended by signal " << signal;
        text << "\n--- stdout ---\n" << out.substr(0, 4000) << "\n--- stderr ---\n" << err.substr(0, 4000);
        return text.str();
    }
};

// Waits for `child` to end (through interruptions) and says how it ended.
inline ChildEnd wait_for_child(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildEnd end;
    end.exited = WIFEXITED(status);
    if (end.exited) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

}  // namespace torvex::testing
