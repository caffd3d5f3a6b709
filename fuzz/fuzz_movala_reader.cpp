// The Movala reader on arbitrary bytes: every input ends in an animation or a clean error.

#include <cstddef>
#include <cstdint>

#include "fuzz_checks.hpp"
#include "memory_file.hpp"
#include "movala.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static torvex::fuzz::MemoryFile file("fuzz.movala");
    file.assign(data, size);
    const auto animation = torvex::movala::read_animation(file.path());
    if (!animation) torvex::fuzz::require_clean_error(animation.error());
    return 0;
}
