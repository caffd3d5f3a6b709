#pragma once
// Temporary files that an interrupt removes. Ctrl-C (SIGINT), SIGTERM or SIGHUP in the
// middle of writing a large output would otherwise leave a hidden ".NAME.nexa.tmp-..."
// file of that size behind, which nothing ever removes. While a temporary file is
// registered here, those signals remove it and then end the process by the same signal
// with its default action, as if no handler had been installed.

#include <signal.h>

#include <string_view>

namespace kadrun {

// Holds SIGINT, SIGTERM and SIGHUP back from the calling thread while it lives, so that
// a file can be created and registered with no moment in between where an interrupt
// would leave it behind. A signal that arrives meanwhile is delivered at the end.
class InterruptsHeld {
public:
    InterruptsHeld() noexcept;
    ~InterruptsHeld();
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t previous_;
};

// Registers the file at `path` for removal on an interrupt and returns its slot, or -1
// when it cannot be registered (every slot in use, or a path too long to open anyway).
// The first call installs the handlers, for each signal whose action is still the
// default one: an ignored signal stays ignored and a handler of the host program stays
// in place.
int remove_on_interrupt(std::string_view path) noexcept;

// Forgets the registration of `slot` (-1 is ignored). Call it once the file has been
// renamed or removed.
void forget_on_interrupt(int slot) noexcept;

}  // namespace kadrun
