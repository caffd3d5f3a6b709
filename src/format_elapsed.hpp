#pragma once
// The run's elapsed time as the summary shows it: 2s, 1.5s, 12.3456ms, 999ns.

#include <cstdint>
#include <string>

namespace torvex {

// `seconds` whole seconds plus `nanoseconds` (below 1,000,000,000). The largest unit
// that is at least 1 is used; its fraction keeps no trailing zeros, and no point when
// nothing is left of it.
std::string format_elapsed(std::uint64_t seconds, std::uint32_t nanoseconds);

}  // namespace torvex
