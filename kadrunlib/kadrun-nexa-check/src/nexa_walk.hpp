#pragma once
// The one pass over a file's bytes that both parsing and checking build on.

#include <cstddef>
#include <span>
#include <vector>

#include "kadrun/result.hpp"
#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check::detail {

struct Finding {
    NexaProblem problem;
    kadrun::ErrorKind kind;
    bool breaks_structure;  // the bytes after it can no longer be followed as they stand
};

struct Walk {
    NexaFileView file;
    std::vector<Finding> findings;  // in the order found
    bool complete = true;           // no finding breaks the structure
};

// Nodes may nest this deep (the root is level 1); deeper ones are a fault, so that
// a hostile file cannot exhaust the stack.
inline constexpr int max_node_depth = 64;

Walk walk_nexa(std::span<const std::byte> bytes);

}  // namespace kadrun::nexa_check::detail
