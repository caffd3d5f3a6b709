/*
 * Builds crash log text in fixed storage without allocating. CrashText cuts every append at a
 * limit that keeps room for crash_text_end, and finish lifts that limit to write it.
 * append_crash_description writes the location and message. BacktraceText writes frame entries
 * separated by commas and closes the list. compose_crash_text runs these steps in that order, so
 * finish always comes last.
 */
#include "crash_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace torvex {

CrashText::CrashText(std::span<char> storage) noexcept
    : storage_(storage),
      limit_(storage.size() > crash_text_end.size() ? storage.size() - crash_text_end.size() : 0) {}

void CrashText::append(std::string_view text) noexcept {
    const std::size_t room = size_ < limit_ ? limit_ - size_ : 0;
    // Appends that pass the limit are cut: with limit 10, size 8 and a 5-byte text, only 2 bytes
    // are copied.
    const std::size_t n = std::min(room, text.size());
    if (n == 0) return;
    std::memcpy(storage_.data() + size_, text.data(), n);
    size_ += n;
}

void CrashText::append_decimal(std::uint64_t number) noexcept {
    // 24 bytes hold the 20 digits of the largest uint64_t, so to_chars cannot run out of room
    // here.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void CrashText::append_hex(std::uintptr_t number) noexcept {
    // Two bytes hold the prefix and two hex digits are allowed per byte of the number; to_chars
    // writes lower-case digits without leading zeros.
    char digits[2 + 2 * sizeof number];
    digits[0] = '0';
    digits[1] = 'x';
    const auto result = std::to_chars(digits + 2, digits + sizeof digits, number, 16);
    append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void CrashText::finish() noexcept {
    // Raising the limit to the whole storage frees the room the constructor held back, so the
    // closing text fits even after earlier appends were cut.
    limit_ = storage_.size();
    append(crash_text_end);
}

void append_crash_description(CrashText& text, const kadrun::SourceLocation& where,
                              std::string_view message) noexcept {
    text.append(crash_lead_in);
    text.append(where.file != nullptr ? where.file : "");
    text.append(":");
    text.append_decimal(where.line);
    text.append(":");
    text.append_decimal(where.column);
    text.append(":\n");
    text.append(message);
}

void BacktraceText::add(const CrashFrame& frame) noexcept {
    // The first frame opens the list, and each later frame is preceded by a comma.
    text_.append(frames_ == 0 ? "Backtrace [" : ", ");
    ++frames_;
    if (frame.function.empty()) {
        text_.append("{ fn: <unknown>");
    } else {
        text_.append("{ fn: \"");
        text_.append(frame.function);
        text_.append("\"");
    }
    if (!frame.file.empty()) {
        text_.append(", file: \"");
        text_.append(frame.file);
        text_.append("\", line: ");
        text_.append_decimal(frame.line);
    }
    text_.append(" }");
}

void BacktraceText::finish() noexcept {
    // If add was never called, nothing of the list was written, so the unsupported marker replaces
    // it entirely.
    text_.append(frames_ == 0 ? "Backtrace <unsupported>" : "]");
}

void compose_crash_text(CrashText& text, const kadrun::SourceLocation& where, std::string_view message,
                        std::span<const CrashFrame> frames) noexcept {
    append_crash_description(text, where, message);
    text.append(" ");
    BacktraceText backtrace(text);
    for (const CrashFrame& frame : frames) backtrace.add(frame);
    backtrace.finish();
    text.finish();
}

}  // namespace torvex
