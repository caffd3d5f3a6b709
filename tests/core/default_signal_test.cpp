// restore_default_signal: after it, raising the signal ends the process by that signal,
// whatever handler or mask stood in the way before.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "kadrun/default_signal.hpp"

namespace {

void ignore_signal(int) {}

struct Obstacle {
    std::string name;
    bool handler;  // a handler that swallows the signal
    bool ignored;  // SIG_IGN
    bool blocked;  // in the thread's signal mask
    friend void PrintTo(const Obstacle& obstacle, std::ostream* out) { *out << obstacle.name; }
};

class RestoreDefaultSignal : public ::testing::TestWithParam<Obstacle> {};

// The child sets up the obstacle, restores the default and raises the signal; if it is
// still alive after that, it exits normally and the death test fails.
TEST_P(RestoreDefaultSignal, RaisingThenEndsTheProcess) {
    const Obstacle obstacle = GetParam();
    for (const int number : {SIGABRT, SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                struct sigaction action {};
                sigemptyset(&action.sa_mask);
                action.sa_handler = obstacle.handler ? &ignore_signal : obstacle.ignored ? SIG_IGN : SIG_DFL;
                ::sigaction(number, &action, nullptr);
                if (obstacle.blocked) {
                    sigset_t set;
                    sigemptyset(&set);
                    sigaddset(&set, number);
                    ::sigprocmask(SIG_BLOCK, &set, nullptr);
                }
                kadrun::restore_default_signal(number);
                ::raise(number);
                ::_exit(0);
            },
            ::testing::KilledBySignal(number), "")
            << "signal " << number;
    }
}

INSTANTIATE_TEST_SUITE_P(Obstacles, RestoreDefaultSignal,
                         ::testing::Values(Obstacle{"nothing", false, false, false},
                                           Obstacle{"handler", true, false, false},
                                           Obstacle{"ignored", false, true, false},
                                           Obstacle{"blocked", false, false, true},
                                           Obstacle{"handler_and_blocked", true, false, true}),
                         [](const auto& instance) { return instance.param.name; });

}  // namespace
