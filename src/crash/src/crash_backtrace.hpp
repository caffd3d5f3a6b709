#pragma once
// Capturing the current thread's stack for the crash log, and naming its frames.

#include <cstddef>
#include <span>

#include "crash_text.hpp"

namespace torvex {

// The first capture does the unwinder's first-time work (loading it, where it is a shared
// library, allocates); doing it once at start-up lets a signal handler capture later
// without allocating.
void prepare_stack_capture() noexcept;

// Fills `addresses` with return addresses, innermost first; returns how many. Once
// prepared, a capture takes no lock and allocates nothing (the unwinder finds each
// frame's unwind table through the loader's lock-free lookup), so a signal handler may
// call it.
std::size_t capture_stack(std::span<void*> addresses) noexcept;

// One entry per non-null address, named from the dynamic symbol table and demangled.
// Allocates, so not for signal handlers.
void add_named_frames(BacktraceText& backtrace, std::span<void* const> addresses) noexcept;

// One unnamed entry per non-null address. Async-signal-safe: symbol lookup takes the
// dynamic loader's lock and demangling allocates, neither of which a handler may do.
void add_unnamed_frames(BacktraceText& backtrace, std::span<void* const> addresses) noexcept;

}  // namespace torvex
