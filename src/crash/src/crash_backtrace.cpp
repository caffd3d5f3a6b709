#include "crash_backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <cstdlib>

namespace torvex {
namespace {

struct Capture {
    std::span<void*> addresses;
    std::size_t count = 0;
    _Unwind_Word last_frame = 0;  // the canonical frame address of the frame recorded last
};

_Unwind_Reason_Code record_frame(_Unwind_Context* context, void* argument) {
    Capture& capture = *static_cast<Capture*>(argument);
    if (capture.count == capture.addresses.size()) return _URC_END_OF_STACK;
    const _Unwind_Ptr address = _Unwind_GetIP(context);
    if (address == 0) return _URC_END_OF_STACK;
    // An unwinder that finds the same frame again would go round forever.
    const _Unwind_Word frame = _Unwind_GetCFA(context);
    if (capture.count > 0 && capture.addresses[capture.count - 1] == reinterpret_cast<void*>(address) &&
        frame == capture.last_frame)
        return _URC_END_OF_STACK;
    capture.addresses[capture.count++] = reinterpret_cast<void*>(address);
    capture.last_frame = frame;
    return _URC_NO_REASON;
}

}  // namespace

// The unwinder is called directly rather than through the C library's backtrace(),
// whose first call loads the shared unwinder library: most of a millisecond at every
// start of the program, which carries the unwinder itself.
void prepare_stack_capture() noexcept {
    void* frame = nullptr;
    capture_stack(std::span(&frame, 1));
}

std::size_t capture_stack(std::span<void*> addresses) noexcept {
    Capture capture{.addresses = addresses};
    _Unwind_Backtrace(&record_frame, &capture);
    return capture.count;
}

void add_named_frames(BacktraceText& backtrace, std::span<void* const> addresses) noexcept {
    for (void* address : addresses) {
        if (address == nullptr) continue;
        // A return address points after the call, possibly past the caller's last byte
        // when the callee never returns; one byte back lies inside the caller.
        Dl_info info{};
        const void* inside_caller = static_cast<const char*>(address) - 1;
        if (::dladdr(inside_caller, &info) == 0 || info.dli_sname == nullptr) {
            backtrace.add(CrashFrame{});
            continue;
        }
        int status = -1;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        backtrace.add(CrashFrame{status == 0 && demangled != nullptr ? demangled : info.dli_sname, {}, 0});
        std::free(demangled);
    }
}

void add_unnamed_frames(BacktraceText& backtrace, std::span<void* const> addresses) noexcept {
    for (void* address : addresses)
        if (address != nullptr) backtrace.add(CrashFrame{});
}

}  // namespace torvex
