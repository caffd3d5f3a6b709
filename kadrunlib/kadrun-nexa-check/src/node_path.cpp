/*
 * Builds the path of a node for messages from its parent's path and its four-byte identifier,
 * stored little-endian so the bytes read as the identifier's characters. Counts are kept per
 * identifier and not per parent, so positions count among siblings only while one instance serves
 * the children of one parent.
 */
#include "node_path.hpp"

#include <array>
#include <string_view>

#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check::detail {
namespace {

bool is_single_by_nature(std::string_view identifier) {
    constexpr std::array<std::string_view, 4> singles{"root", "modl", "skel", "anim"};
    for (const auto single : singles)
        if (identifier == single) return true;
    return false;
}

}  // namespace

std::string SiblingNames::next_child_path(const std::string& parent_path, std::uint32_t identifier) {
    char bytes[4];
    kadrun::store_le(bytes, identifier);
    const std::string_view raw(bytes, sizeof bytes);
    // The count before the increment is this child's position: the first "mesh" gets 0, the next
    // 1. A single "modl" prints bare, and a repeat prints as "modl[1]".
    const std::uint32_t position = seen_[identifier]++;

    std::string path = parent_path;
    if (!path.empty()) path += '/';
    path += nexa_printable(raw);
    if (position > 0 || !is_single_by_nature(raw)) {
        path += '[';
        path += std::to_string(position);
        path += ']';
    }
    return path;
}

}  // namespace kadrun::nexa_check::detail
