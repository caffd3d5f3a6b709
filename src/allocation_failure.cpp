// A failed memory allocation ends the program at once with
// "memory allocation of <n> bytes failed" on standard error, instead of throwing
// std::bad_alloc into code that has no way to recover. It bypasses the crash hook: the
// hook's own work could need memory that is not there.
//
// Compiled into the torvex executable only (not its library), so tests that link the
// library keep the standard operators.

#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string_view>

// AddressSanitizer brings its own operator new with allocation checks, and reports a
// failed allocation itself instead of returning null; replacing it would only lose
// those checks. Sanitizer builds keep its operators.
#if defined(__SANITIZE_ADDRESS__)
#define TORVEX_REPLACE_OPERATOR_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEX_REPLACE_OPERATOR_NEW 0
#endif
#endif
#ifndef TORVEX_REPLACE_OPERATOR_NEW
#define TORVEX_REPLACE_OPERATOR_NEW 1
#endif

#if TORVEX_REPLACE_OPERATOR_NEW

namespace {

// One write of a line composed on the stack: the heap has just failed us.
[[noreturn]] void report_allocation_failure(std::size_t size) noexcept {
    constexpr std::string_view head = "memory allocation of ";
    constexpr std::string_view tail = " bytes failed\n";
    char line[head.size() + 24 + tail.size()];
    char* out = line;
    for (const char c : head) *out++ = c;
    out = std::to_chars(out, line + sizeof line, size).ptr;
    for (const char c : tail) *out++ = c;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
    std::abort();
}

void* try_allocate(std::size_t size, std::size_t alignment) noexcept {
    if (size == 0) size = 1;
    if (alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) return std::malloc(size);
    void* memory = nullptr;
    return ::posix_memalign(&memory, alignment, size) == 0 ? memory : nullptr;
}

// As the standard operators do, a new-handler gets the chance to free memory first.
void* allocate_or_abort(std::size_t size, std::size_t alignment) {
    for (;;) {
        if (void* memory = try_allocate(size, alignment)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) report_allocation_failure(size);
        handler();
    }
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
    for (;;) {
        if (void* memory = try_allocate(size, alignment)) return memory;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) return nullptr;
        try {
            handler();
        } catch (...) {
            return nullptr;
        }
    }
}

constexpr std::size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) { return allocate_or_abort(size, plain); }
void* operator new[](std::size_t size) { return allocate_or_abort(size, plain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate_or_abort(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate_or_abort(size, static_cast<std::size_t>(alignment));
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, plain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size, plain); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

// Every form releases with free(), matching malloc and posix_memalign above.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

#endif  // TORVEX_REPLACE_OPERATOR_NEW
