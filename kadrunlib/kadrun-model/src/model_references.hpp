#pragma once
// The export points at bones and meshes by the hash of their nodes, so every index an
// IK handle, a constraint or a blend shape holds must name an existing part.

#include "kadrun/model.hpp"
#include "kadrun/result.hpp"

namespace kadrun {

// Fails with the first reference that names no bone or mesh of the model.
Result<void> check_model_references(const Model& model);

}  // namespace kadrun
