#pragma once
// The limits of the Nexa format: node sizes, value, property and child counts in 32
// bits, name lengths in 16 bits. A tree beyond them is refused before anything is written.

#include <cstdint>
#include <span>
#include <string_view>

#include "kadrun/nexa_node.hpp"
#include "kadrun/result.hpp"

namespace kadrun::nexa_detail {

Result<void> check_node_fits(std::uint32_t identifier, std::uint64_t byte_size, std::uint64_t property_count,
                             std::uint64_t child_count);

Result<void> check_property_fits(std::uint32_t node_identifier, std::string_view name, std::uint64_t name_size,
                                 std::uint64_t value_count);

// Checks every node and property of the tree below `node`, and `node` itself.
Result<void> check_tree_fits(const NexaNode& node);

// Checks the root count of the file header and every tree.
Result<void> check_roots_fit(std::span<const NexaNode> roots);

}  // namespace kadrun::nexa_detail
