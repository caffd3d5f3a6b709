#pragma once
// The text of a crash log:
//   Torvex crashed at <file>:<line>:<column>:\n<message> Backtrace [<entries>] (0.1.0)
// with one entry { fn: "name", file: "path", line: n } per stack frame, "fn: <unknown>"
// for a frame without a name, and "Backtrace <unsupported>" when no frame was captured.
// It is built in caller-provided storage without allocating, so a signal handler can
// build it too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kadrun/check.hpp"
#include "torvex/crash_text_frame.hpp"

namespace torvex {

struct CrashFrame {
    std::string_view function;  // empty: the name could not be resolved
    std::string_view file;      // empty: no source information; the line is left out too
    std::uint32_t line = 0;
};

// Fixed-capacity text. Appends that do not fit are cut, but the room for the closing
// " (0.1.0)" is always kept, so even a cut text ends the way readers expect.
class CrashText {
public:
    explicit CrashText(std::span<char> storage) noexcept;

    void append(std::string_view text) noexcept;
    void append_decimal(std::uint64_t number) noexcept;
    void append_hex(std::uintptr_t number) noexcept;  // 0x followed by lower-case digits
    void finish() noexcept;                           // appends " (0.1.0)"

    std::span<char> bytes() noexcept { return storage_.first(size_); }
    std::string_view view() const noexcept { return std::string_view(storage_.data(), size_); }

private:
    std::span<char> storage_;
    std::size_t size_ = 0;
    std::size_t limit_ = 0;  // capacity left for everything before the closing text
};

// "Torvex crashed at file:line:column:\nmessage"
void append_crash_description(CrashText& text, const kadrun::SourceLocation& where,
                              std::string_view message) noexcept;

// Builds the backtrace text one frame at a time, so a caller can resolve a name, append
// it and release it before the next frame.
class BacktraceText {
public:
    explicit BacktraceText(CrashText& text) noexcept : text_(text) {}
    void add(const CrashFrame& frame) noexcept;
    void finish() noexcept;  // "]", or "Backtrace <unsupported>" when no frame was added

private:
    CrashText& text_;
    std::size_t frames_ = 0;
};

// The whole text: description, one blank, backtrace, " (0.1.0)".
void compose_crash_text(CrashText& text, const kadrun::SourceLocation& where, std::string_view message,
                        std::span<const CrashFrame> frames) noexcept;

}  // namespace torvex
