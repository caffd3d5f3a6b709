#pragma once
// The crash log's scrambling: every byte XORed with a nine-letter key that starts over
// every nine bytes, counted from the first byte of the file. Applying it twice gives the
// original bytes back, so the same function writes and reads logs.

#include <cstddef>
#include <span>
#include <string_view>

namespace torvex {

inline constexpr std::size_t crash_log_key_length = 9;

// The build's key (the TORVEX_CRASH_LOG_KEY setting).
std::string_view crash_log_key() noexcept;

// Scrambles or unscrambles `bytes` in place, taking them as the start of a log.
// Async-signal-safe.
void scramble_crash_log(std::span<char> bytes) noexcept;

}  // namespace torvex
