/*
 * Builds each console line as one string and writes it to standard output under one mutex. The
 * line is a bracketed label padded to a 20-character field, a ": " separator and the caller's
 * segments, with 24-bit colour escapes only when the environment allows them. Every style change
 * begins with a reset, and the line ends in the white style, optionally followed by a final reset.
 * Write failures other than a closed descriptor end the process.
 */
#include "kadrun/console.hpp"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>

#include <unistd.h>

#include "kadrun/check.hpp"
#include "kadrun/utf8.hpp"

namespace kadrun {
namespace {

constexpr std::size_t label_field_width = 20;

void append_decimal(std::string& out, unsigned value) { out += std::to_string(value); }

// Example: Blue as a foreground gives \x1b[38;2;39;155;212m, and the 48;2; introducer turns the
// same colour into a background.
void append_colour_sequence(std::string& out, std::string_view introducer, ConsoleColor color) {
    const ConsoleRgb rgb = console_rgb(color);
    out += "\x1b[";
    out += introducer;
    append_decimal(out, rgb.r);
    out += ';';
    append_decimal(out, rgb.g);
    out += ';';
    append_decimal(out, rgb.b);
    out += 'm';
}

// Every style starts from a reset, so nothing of the previous segment leaks through.
void append_style(std::string& out, bool colour, ConsoleColor foreground,
                  std::optional<ConsoleColor> background) {
    if (!colour) return;
    out += "\x1b[0m";
    append_colour_sequence(out, "38;2;", foreground);
    if (background) append_colour_sequence(out, "48;2;", *background);
}

// Counts UTF-8 code points rather than bytes, so a label with multibyte characters is padded by
// its character count.
std::size_t count_characters(std::string_view text) noexcept {
    std::size_t count = 0;
    for (std::size_t position = 0; position < text.size(); ++count)
        position += decode_utf8(text, position).length;
    return count;
}

// Writes all of `bytes` to standard output; returns the errno of a failed write, or 0.
int write_all_to_stdout(std::string_view bytes) noexcept {
    // Partial writes resume where they stopped and EINTR retries. A write reporting zero bytes
    // returns -1, so the loop cannot spin.
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return -1;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// The one writer of standard output; lines of different threads never interleave.
std::mutex& stdout_lock() {
    // The function-local static is constructed on first use, even when threads reach it at once.
    static std::mutex lock;
    return lock;
}

}  // namespace

ConsoleRgb console_rgb(ConsoleColor color) noexcept {
    switch (color) {
        case ConsoleColor::Red: return {243, 68, 54};
        case ConsoleColor::Blue: return {39, 155, 212};
        case ConsoleColor::Green: return {0, 213, 133};
        case ConsoleColor::Orange: return {255, 152, 0};
        case ConsoleColor::Yellow: return {244, 246, 0};
        case ConsoleColor::Pink: return {255, 0, 208};
        case ConsoleColor::Gray: return {35, 35, 35};
        case ConsoleColor::White: return {255, 255, 255};
    }
    fatal_error("unknown console colour");
}

bool console_colour_enabled() noexcept {
    const char* term = std::getenv("TERM");
    if (term == nullptr || std::string_view(term) == "dumb") return false;
    return std::getenv("NO_COLOR") == nullptr;
}

std::string build_console_line(std::string_view label, std::span<const ConsoleSegment> segments,
                               bool colour, ConsoleLineEnd end) {
    std::string line;
    append_style(line, colour, ConsoleColor::Blue, ConsoleColor::Gray);
    line += '[';
    line += label;
    line += ']';
    // The brackets count towards the field: label "run" gives "[run]", 5 characters wide, padded
    // with 15 spaces. A label of 18 or more characters gets no padding and pushes the rest of the
    // line right.
    const std::size_t label_width = count_characters(label) + 2;
    if (label_width < label_field_width) line.append(label_field_width - label_width, ' ');

    append_style(line, colour, ConsoleColor::White, std::nullopt);
    line += ": ";
    for (const ConsoleSegment& segment : segments) {
        append_style(line, colour, segment.foreground, segment.background);
        line += segment.text;
    }
    // Returning to white means a colour set by the last segment never reaches the line feed.
    append_style(line, colour, ConsoleColor::White, std::nullopt);
    if (colour && end == ConsoleLineEnd::ResetStyle) line += "\x1b[0m";
    line += '\n';
    return line;
}

void console_print(std::string_view label, std::span<const ConsoleSegment> segments, ConsoleLineEnd end) {
    // Colour is decided and the line completed before the lock is taken, so the lock covers only
    // the write.
    const std::string line = build_console_line(label, segments, console_colour_enabled(), end);
    int failure = 0;
    {
        const std::lock_guard<std::mutex> guard(stdout_lock());
        failure = write_all_to_stdout(line);
    }
    // A closed standard output is not worth ending the run for.
    if (failure == 0 || failure == EBADF) return;
    // Outside the lock: the fatal handler may want to print too.
    const std::string reason = failure < 0 ? std::string("failed to write whole buffer")
                                           : std::system_category().message(failure);
    // The -1 case, a write that made no progress, has no errno text, so its reason is worded here.
    fatal_error("failed printing to stdout: " + reason);
}

void console_print(std::string_view label, std::initializer_list<ConsoleSegment> segments, ConsoleLineEnd end) {
    // An initializer list's elements are contiguous, so they are viewed as a span without being
    // copied.
    console_print(label, std::span<const ConsoleSegment>(segments.begin(), segments.size()), end);
}

}  // namespace kadrun
