#pragma once
// The export of an animation to a Nexa file: one "anim" node under the root, with a
// "curv" node per curve component, an "ntif" node per notification curve and a "CMOV"
// node per curve mode override.

#include <string_view>

#include "kadrun/animation.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/result.hpp"

namespace kadrun::animation_file_type_nexa {

// The mode text of "curv" and "CMOV" nodes: "absolute", "additive" or "relative".
std::string_view curve_mode_text(CurveMode mode) noexcept;

// The whole tree, root first, without writing it. Building it does not fail.
NexaNode to_nexa_tree(const Animation& animation);

// Builds the tree and writes it to `output_path` (the caller names the file, usually
// nexa_output_path of the source file).
Result<void> to_nexa(const Animation& animation, std::string_view output_path);

}  // namespace kadrun::animation_file_type_nexa
