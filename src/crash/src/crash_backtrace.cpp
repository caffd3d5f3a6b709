#include "crash_backtrace.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <climits>
#include <cstdlib>

namespace torvex {

void prepare_stack_capture() noexcept {
    void* frame = nullptr;
    ::backtrace(&frame, 1);
}

std::size_t capture_stack(std::span<void*> addresses) noexcept {
    const int limit = addresses.size() > INT_MAX ? INT_MAX : static_cast<int>(addresses.size());
    const int captured = ::backtrace(addresses.data(), limit);
    return captured > 0 ? static_cast<std::size_t>(captured) : 0;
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
