#pragma once
// Node paths in messages: "root/modl/mesh[0]". A node is named by its identifier and
// its position among the siblings of the same identifier; nodes that come once in a
// tree (root, modl, skel, anim) leave the position out unless they repeat.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace kadrun::nexa_check::detail {

class SiblingNames {
public:
    // The path of the next child, of identifier `identifier`, under `parent_path`.
    std::string next_child_path(const std::string& parent_path, std::uint32_t identifier);

private:
    std::unordered_map<std::uint32_t, std::uint32_t> seen_;
};

}  // namespace kadrun::nexa_check::detail
