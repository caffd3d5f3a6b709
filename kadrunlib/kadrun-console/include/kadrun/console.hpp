#pragma once
// Every line the user sees: a bracketed label in a field of 20 characters, then
// coloured text segments, written to standard output as one whole line.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kadrun {

enum class ConsoleColor : std::uint8_t { Red, Blue, Green, Orange, Yellow, Pink, Gray, White };

struct ConsoleRgb {
    std::uint8_t r, g, b;
};

ConsoleRgb console_rgb(ConsoleColor color) noexcept;

// One piece of a line. The text is already composed by the caller.
struct ConsoleSegment {
    std::string text;
    ConsoleColor foreground = ConsoleColor::White;
    std::optional<ConsoleColor> background = std::nullopt;
};

// How a line ends, with colour on. Every line leaves the white foreground set after its
// line feed; the last line of a run resets the style before its line feed instead, so
// that the terminal is back to its own colours for whatever follows the program.
enum class ConsoleLineEnd : std::uint8_t { KeepStyle, ResetStyle };

// Decided afresh for every line: off without TERM, with TERM=dumb or with NO_COLOR set
// (even empty); on otherwise, whatever standard output is.
bool console_colour_enabled() noexcept;

// The exact bytes of one line, line feed included.
std::string build_console_line(std::string_view label, std::span<const ConsoleSegment> segments,
                               bool colour, ConsoleLineEnd end = ConsoleLineEnd::KeepStyle);

// Builds the line and writes it to standard output in one locked write. A closed
// standard output drops the line; any other write failure is fatal.
void console_print(std::string_view label, std::span<const ConsoleSegment> segments,
                   ConsoleLineEnd end = ConsoleLineEnd::KeepStyle);
void console_print(std::string_view label, std::initializer_list<ConsoleSegment> segments,
                   ConsoleLineEnd end = ConsoleLineEnd::KeepStyle);

}  // namespace kadrun
