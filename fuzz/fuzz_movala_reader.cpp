// The Movala reader on arbitrary bytes: every input ends in an animation or a clean error.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_checks.hpp"
#include "torvex/movala.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto animation = torvex::movala::read_animation(std::as_bytes(std::span(data, size)), "fuzz.movala");
    if (!animation) torvex::fuzz::require_clean_error(animation.error());
    return 0;
}
