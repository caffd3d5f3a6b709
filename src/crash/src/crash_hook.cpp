#include "torvex/crash_hook.hpp"

#include <cxxabi.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <typeinfo>

#include "crash_backtrace.hpp"
#include "crash_log_file.hpp"
#include "crash_text.hpp"
#include "kadrun/default_signal.hpp"
#include "torvex/crash_log_location.hpp"
#include "torvex/crash_scramble.hpp"
#include "user_config_dir.hpp"

namespace torvex {
namespace {

// Everything a crash needs is reserved in advance: a signal handler may not allocate,
// and after a fault the heap may be unusable anyway.
constexpr std::size_t crash_text_capacity = 64 * 1024;
constexpr std::size_t max_captured_frames = 128;
char crash_text_storage[crash_text_capacity];
void* captured_frames[max_captured_frames];

// Set once by install_crash_hook; the crash folder's descriptor, or -1 when no log is to
// be written there, stays open until the process ends.
bool hook_installed = false;
int crash_folder_descriptor = -1;

// The first crash claims the log; a fault while writing it must not start another.
// Lock-free, so a signal handler may use it.
std::atomic<bool> crash_claimed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Signal handlers run here, so a fault in a frame with little stack left still has
// room to write the log.
alignas(16) char alternate_signal_stack[64 * 1024];

// Uncaught exceptions and signals carry no source location of their own.
constexpr kadrun::SourceLocation unknown_location{"<unknown>", 0, 0};

bool claim_crash() noexcept {
    return !crash_claimed.exchange(true);
}

// The process must end by SIGABRT even if some library installed a handler for it or
// blocked it. Async-signal-safe.
void restore_default_abort() noexcept { kadrun::restore_default_signal(SIGABRT); }

void scramble_and_write(CrashText& text) noexcept {
    scramble_crash_log(text.bytes());
    write_crash_file(crash_folder_descriptor, crash_log_name, text.bytes());
}

std::string_view describe_signal(int number) noexcept {
    switch (number) {
    case SIGSEGV: return "SIGSEGV: invalid memory access";
    case SIGBUS: return "SIGBUS: access to an invalid address or a vanished mapping";
    case SIGFPE: return "SIGFPE: arithmetic fault";
    case SIGILL: return "SIGILL: illegal instruction";
    default: return "fatal signal";
    }
}

// Async-signal-safe only: no allocation, no locks, no symbol lookup, hence unnamed frames.
void on_fatal_signal(int number, siginfo_t* info, void*) {
    if (claim_crash()) {
        const std::size_t captured = capture_stack(captured_frames);
        CrashText text(crash_text_storage);
        append_crash_description(text, unknown_location, describe_signal(number));
        text.append(" at address ");
        text.append_hex(reinterpret_cast<std::uintptr_t>(info != nullptr ? info->si_addr : nullptr));
        text.append(" ");
        BacktraceText backtrace(text);
        add_unnamed_frames(backtrace, std::span<void* const>(captured_frames, captured));
        backtrace.finish();
        text.finish();
        scramble_and_write(text);
    }
    restore_default_abort();
    std::abort();
}

std::string demangled_type_name(const std::type_info* type) {
    if (type == nullptr) return "unknown";
    int status = -1;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type->name();
    std::free(demangled);
    return name;
}

std::string describe_current_exception() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return "terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& exception) {
        return "uncaught exception of type " + demangled_type_name(abi::__cxa_current_exception_type()) +
               ": " + exception.what();
    } catch (...) {
        return "uncaught exception of type " + demangled_type_name(abi::__cxa_current_exception_type());
    }
}

[[noreturn]] void on_terminate() noexcept {
    try {
        kadrun::fatal_error(describe_current_exception(), unknown_location);
    } catch (...) {
        kadrun::fatal_error("uncaught exception that could not be described", unknown_location);
    }
}

void install_signal_handlers() noexcept {
    stack_t stack{};
    stack.ss_sp = alternate_signal_stack;
    stack.ss_size = sizeof alternate_signal_stack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = &on_fatal_signal;
    sigemptyset(&action.sa_mask);
    // SA_NODEFER: a second fault inside the handler re-enters it, finds the crash
    // claimed and aborts, instead of the kernel killing the process with that signal.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(number, &action, nullptr);
}

}  // namespace

void write_crash_log(std::string_view message, kadrun::SourceLocation where) noexcept {
    if (hook_installed && claim_crash()) {
        // The stack is captured first, before composing touches anything else.
        const std::size_t captured = capture_stack(captured_frames);
        CrashText text(crash_text_storage);
        append_crash_description(text, where, message);
        text.append(" ");
        BacktraceText backtrace(text);
        add_named_frames(backtrace, std::span<void* const>(captured_frames, captured));
        backtrace.finish();
        text.finish();
        scramble_and_write(text);
    }
    restore_default_abort();
}

void install_crash_hook() {
    if (hook_installed) return;
    const std::optional<std::filesystem::path> config_dir = user_config_dir();
    if (!config_dir) return;

    const std::filesystem::path folder = crash_folder(*config_dir);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    crash_folder_descriptor = open_crash_folder(folder.c_str());
    hook_installed = true;

    prepare_stack_capture();
    kadrun::set_fatal_handler(&write_crash_log);
    std::set_terminate(&on_terminate);
    install_signal_handlers();
}

}  // namespace torvex
