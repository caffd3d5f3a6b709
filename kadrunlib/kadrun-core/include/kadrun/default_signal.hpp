#pragma once
// Ending the process by a signal once a handler has done its own work.

namespace kadrun {

// Gives signal `number` its default action back and unblocks it in the calling thread,
// so that raising it then ends the process as that signal does, whatever handler or
// mask was set before. Async-signal-safe (sigaction and sigprocmask only).
void restore_default_signal(int number) noexcept;

}  // namespace kadrun
