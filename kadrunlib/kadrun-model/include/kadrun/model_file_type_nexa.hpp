#pragma once
// Export of a Model as a Nexa scene file: one "modl" node under the root, holding the
// skeleton, the materials with their texture files, the meshes and the blend shapes.
// Cross-references (a mesh's material, a blend shape's base mesh, the bones of IK
// handles and constraints) are stored as the referenced node's hash.

#include <string_view>

#include "kadrun/model.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/result.hpp"

namespace kadrun::model_file_type_nexa {

// The material property name of a texture of `usage`; empty for usages without a role of
// their own (and unknown codes), which the export names "extra" followed by the texture's
// position instead.
std::string_view texture_slot_name(MaterialTextureUsage usage);

// Builds the tree without writing it. Fails when an IK handle or constraint names a
// bone, or a blend shape a base mesh, that the model does not have.
Result<NexaNode> build_tree(const Model& model);

// Builds the tree and writes it to `output_path` (the caller names the file, usually
// nexa_output_path of the source file). Nothing is written when the tree cannot be built.
Result<void> to_nexa(const Model& model, std::string_view output_path);

}  // namespace kadrun::model_file_type_nexa
