/*
 * Reports a fatal error through a handler that can be replaced, and then aborts the process. Until
 * a handler is set, or after a null one is set, the report is one line on standard error. That
 * line is built in a fixed stack buffer and written with a single write call, so reporting
 * allocates nothing.
 */
#include "kadrun/check.hpp"

#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdlib>

namespace kadrun {
namespace {

// Copies only as much of `text` as still fits before `end`, so a long file name or message is cut
// short rather than written past the buffer.
void append(char*& out, char* end, std::string_view text) noexcept {
    const auto n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(end - out));
    std::memcpy(out, text.data(), n);
    out += n;
}

// Before a crash hook is installed: one line on standard error, no allocation.
void print_to_stderr(std::string_view message, SourceLocation where) noexcept {
    char line[1024];
    char* out = line;
    char* const end = line + sizeof line;
    append(out, end, "fatal error at ");
    append(out, end, where.file);
    // Writes the line number and then the column, each after a colon, giving for example "fatal
    // error at a.cpp:12:4: message".
    for (const std::uint32_t number : {where.line, where.column}) {
        append(out, end, ":");
        out = std::to_chars(out, end, number).ptr;
    }
    append(out, end, ": ");
    append(out, end, message);
    append(out, end, "\n");
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, static_cast<std::size_t>(out - line));
}

std::atomic<FatalHandler> installed_handler{&print_to_stderr};

}  // namespace

void set_fatal_handler(FatalHandler handler) noexcept {
    // A null handler brings back the standard-error printer, so the load in fatal_error always
    // finds a function to call.
    installed_handler.store(handler != nullptr ? handler : &print_to_stderr);
}

void fatal_error(std::string_view message, SourceLocation where) noexcept {
    installed_handler.load()(message, where);
    // The abort follows whatever the handler does, so a handler that returns still ends the
    // process.
    std::abort();
}

}  // namespace kadrun
