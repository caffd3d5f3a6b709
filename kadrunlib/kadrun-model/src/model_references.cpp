/*
 * Checks that every bone and mesh index held by a model's IK handles, constraints and blend shapes
 * lies inside the model's bone and mesh lists, and stops at the first index that does not. An
 * anonymous helper builds the error text. Two local lambdas share the bounds test, one for
 * required bone indices and one for optional ones.
 */
#include "model_references.hpp"

#include <string>
#include <string_view>

namespace kadrun {
namespace {

// Builds an InvalidData error that names the owner, its position, the field and the count on hand;
// for example IK handle 2 naming bone 9 with 5 bones gives "IK handle 2 names bone 9 as its end
// bone, but the model has 5 bones".
Error missing(std::string_view owner, std::size_t owner_index, std::string_view field,
              std::uint64_t index, std::string_view kind, std::size_t available) {
    return make_error(ErrorKind::InvalidData,
                      std::string(owner) + " " + std::to_string(owner_index) + " names " +
                          std::string(kind) + " " + std::to_string(index) + " as its " +
                          std::string(field) + ", but the model has " + std::to_string(available) +
                          " " + std::string(kind) + "s");
}

}  // namespace

Result<void> check_model_references(const Model& model) {
    const std::size_t bones = model.skeleton.bones.size();
    // Valid indices run from 0 to bones - 1, so an empty skeleton rejects every bone reference.
    const auto check_bone = [&](std::string_view owner, std::size_t owner_index, std::string_view field,
                                std::uint64_t bone) -> Result<void> {
        if (bone < bones) return success();
        return missing(owner, owner_index, field, bone, "bone", bones);
    };
    const auto check_optional_bone = [&](std::string_view owner, std::size_t owner_index,
                                         std::string_view field,
                                         const std::optional<std::uint64_t>& bone) -> Result<void> {
        // An absent optional reference is never an error.
        if (!bone) return success();
        return check_bone(owner, owner_index, field, *bone);
    };

    const auto& handles = model.skeleton.ik_handles;
    // The first failing reference ends the check, so handles are checked in order and, within a
    // handle, fields in the order listed here.
    for (std::size_t i = 0; i < handles.size(); ++i) {
        KADRUN_TRY(check_bone("IK handle", i, "start bone", handles[i].start_bone));
        KADRUN_TRY(check_bone("IK handle", i, "end bone", handles[i].end_bone));
        KADRUN_TRY(check_optional_bone("IK handle", i, "target bone", handles[i].target_bone));
        KADRUN_TRY(check_optional_bone("IK handle", i, "pole-vector bone", handles[i].pole_vector_bone));
        KADRUN_TRY(check_optional_bone("IK handle", i, "pole bone", handles[i].pole_bone));
    }
    const auto& constraints = model.skeleton.constraints;
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        KADRUN_TRY(check_bone("constraint", i, "constrained bone", constraints[i].constraint_bone));
        KADRUN_TRY(check_bone("constraint", i, "target bone", constraints[i].target_bone));
    }
    // Blend shapes name meshes rather than bones, so they are compared against the mesh count
    // directly.
    for (std::size_t i = 0; i < model.blend_shapes.size(); ++i) {
        const std::uint64_t mesh = model.blend_shapes[i].base_mesh;
        if (mesh >= model.meshes.size())
            return missing("blend shape", i, "base mesh", mesh, "mesh", model.meshes.size());
    }
    return success();
}

}  // namespace kadrun
