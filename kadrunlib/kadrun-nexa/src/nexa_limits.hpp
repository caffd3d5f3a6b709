#pragma once
// The limits of the Nexa format: node sizes, value, property and child counts in 32
// bits, name lengths in 16 bits. A tree beyond them is refused before anything is written.

#include <cstdint>
#include <string>
#include <string_view>

#include "kadrun/result.hpp"

namespace kadrun::nexa_detail {

// The identifier as its four characters in double quotes, or in hexadecimal when they
// are not printable.
std::string identifier_text(std::uint32_t identifier);

Result<void> check_node_fits(std::uint32_t identifier, std::uint64_t byte_size, std::uint64_t property_count,
                             std::uint64_t child_count);

Result<void> check_property_fits(std::uint32_t node_identifier, std::string_view name, std::uint64_t name_size,
                                 std::uint64_t value_count);

// Checks the root count of the file header.
Result<void> check_root_count_fits(std::size_t roots);

}  // namespace kadrun::nexa_detail
