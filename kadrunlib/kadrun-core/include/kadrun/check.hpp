#pragma once
// Internal consistency checks. A failed check is a fault of this program, not of its
// input: it ends the process through the installed fatal handler (the crash log).

#include <cstdint>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace kadrun {

// Where a check failed. std::source_location needs a builtin that clang 14 lacks with
// this standard library, so clang falls back on its own builtins.
struct SourceLocation {
    const char* file = "";
    std::uint32_t line = 0;
    std::uint32_t column = 0;

#if defined(__cpp_lib_source_location)
    static constexpr SourceLocation current(
        std::source_location here = std::source_location::current()) noexcept {
        return SourceLocation{here.file_name(), here.line(), here.column()};
    }
#else
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint32_t line = __builtin_LINE(),
                                            std::uint32_t column = __builtin_COLUMN()) noexcept {
        return SourceLocation{file, line, column};
    }
#endif
};

// Called once with the message and where the fault was detected; the process aborts
// when it returns.
using FatalHandler = void (*)(std::string_view message, SourceLocation where) noexcept;

// Replaces the default handler, which prints the message on standard error.
void set_fatal_handler(FatalHandler handler) noexcept;

[[noreturn]] void fatal_error(std::string_view message,
                              SourceLocation where = SourceLocation::current()) noexcept;

}  // namespace kadrun

#define KADRUN_CHECK(condition, message)                        \
    do {                                                        \
        if (!(condition)) [[unlikely]]                          \
            ::kadrun::fatal_error((message));                   \
    } while (0)
