#include "interrupt_removal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "kadrun/default_signal.hpp"

namespace kadrun {
namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};

// A few slots, so that threads writing files at the same time are each covered; the
// program itself writes one file at a time.
constexpr int slot_count = 4;

enum SlotState : int { Free, Filling, Armed };

// Paths live in fixed buffers: the handler may not allocate, and may run while the
// writer's own strings are being changed. A path of PATH_MAX bytes or more could not
// have been opened, so it never needs a slot.
struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot slots[slot_count];

sigset_t interrupt_set() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int number : interrupt_signals) sigaddset(&set, number);
    return set;
}

// Async-signal-safe: unlink, restore_default_signal and raise only.
void on_interrupt(int number) {
    for (Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == Armed) ::unlink(slot.path);
    kadrun::restore_default_signal(number);
    ::raise(number);
}

void install_handlers() noexcept {
    for (const int number : interrupt_signals) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = &on_interrupt;
        // While one interrupt removes the files, the others wait; the process ends
        // before they could run.
        action.sa_mask = interrupt_set();
        ::sigaction(number, &action, nullptr);
    }
}

}  // namespace

InterruptsHeld::InterruptsHeld() noexcept {
    const sigset_t held = interrupt_set();
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

InterruptsHeld::~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int remove_on_interrupt(std::string_view path) noexcept {
    [[maybe_unused]] static const bool installed = (install_handlers(), true);
    if (path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) return -1;
    for (int index = 0; index < slot_count; ++index) {
        Slot& slot = slots[index];
        int expected = Free;
        if (!slot.state.compare_exchange_strong(expected, Filling, std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path.data(), path.size());
        slot.path[path.size()] = '\0';
        slot.state.store(Armed, std::memory_order_release);
        return index;
    }
    return -1;
}

void forget_on_interrupt(int slot) noexcept {
    if (slot < 0 || slot >= slot_count) return;
    slots[slot].state.store(Free, std::memory_order_release);
}

}  // namespace kadrun
