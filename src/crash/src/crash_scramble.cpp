#include "torvex/crash_scramble.hpp"

namespace torvex {
namespace {

// TORVEX_CRASH_LOG_KEY comes from the build settings, checked there to be nine letters.
constexpr char key[] = TORVEX_CRASH_LOG_KEY;
static_assert(sizeof key - 1 == crash_log_key_length, "the crash-log key must have nine bytes");

}  // namespace

std::string_view crash_log_key() noexcept {
    return std::string_view(key, crash_log_key_length);
}

void scramble_crash_log(std::span<char> bytes) noexcept {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ key[i % crash_log_key_length]);
}

}  // namespace torvex
