/*
 * Resets one signal to its default action and unblocks it in the process mask, so that raising it
 * next takes that default effect.
 */
#include "kadrun/default_signal.hpp"

#include <signal.h>

namespace kadrun {

void restore_default_signal(int number) noexcept {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(number, &default_action, nullptr);
    // A signal that is held back stays pending; unblocking it here lets a following raise deliver
    // it at once.
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, number);
    ::sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
}

}  // namespace kadrun
