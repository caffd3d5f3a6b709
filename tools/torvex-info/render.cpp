/*
 * Turns the inspection of one source file into either a multi-line text report or a single JSON
 * object, and words the errors for path arguments that gave no source file. Both forms go through
 * the same facts: animation_facts or model_facts reduce the decoded asset to counts and ranges.
 * The helpers in the anonymous namespace then render those facts, as plain string concatenation
 * for text or as nested kadrun::JsonObject builders joined with raw() for JSON. The asset variant
 * is tested only for kadrun::Animation, and anything else is read as kadrun::Model.
 */
#include "render.hpp"

#include <charconv>

#include "facts.hpp"
#include "kadrun/json_object.hpp"
#include "kadrun/utf8.hpp"
#include "outcome_json.hpp"

namespace torvex_info {
namespace {

// std::to_chars with no format argument writes the shortest text that reads back as the same
// float, without depending on locale. For example, 30.0f gives "30" and 0.1f gives "0.1".
// result.ptr marks the end of the written characters.
std::string number(float value) {
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

// Gives text such as "(1, 2.5, -3)", using the same number formatting as every other float in the
// text report.
std::string vector_text(kadrun::Vector3 v) {
    return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")";
}

// Names and file names go through kadrun::json_string, so the text report quotes them in the same
// form the JSON output uses.
std::string quoted(std::string_view text) { return kadrun::json_string(text); }

// Only a count of exactly 1 takes the singular: 1 gives "1 key", while 0 and 2 give "0 keys" and
// "2 keys".
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Yields one indented line, for example "  rotation: 3 curves, 12 keys\n".
std::string curve_text(std::string_view kind, const CurveTotals& totals) {
    return "  " + std::string(kind) + ": " + plural(totals.curves, "curve", "curves") + ", " +
           plural(totals.keys, "key", "keys") + "\n";
}

// The header is optional. Without it, the frame count, the animation type and the bones line are
// left out, while the framerate, looping, curve, frame, note and override lines are always
// written. The last_frame value is dereferenced whenever first_frame is set, so the two must be
// set together.
std::string animation_text(const AnimationFacts& facts) {
    std::string out = "  Movala animation: " + number(facts.framerate) + " frames per second";
    if (facts.header) out += ", frame count " + std::to_string(facts.header->frame_count);
    out += facts.looping ? ", looping" : ", not looping";
    if (facts.header)
        out += ", animation type " + std::to_string(facts.header->animation_type) + " (" +
               std::string(animation_type_name(facts.header->animation_type)) + ")";
    out += "\n";
    if (facts.header) out += "  bones: " + std::to_string(facts.header->bone_count) + "\n";
    out += curve_text("translation", facts.translation);
    out += curve_text("rotation", facts.rotation);
    out += curve_text("scale", facts.scale);
    out += curve_text("blend-shape weight", facts.blend_shape_weight);
    if (facts.first_frame)
        out += "  frames: " + std::to_string(*facts.first_frame) + " to " + std::to_string(*facts.last_frame) + "\n";
    else
        out += "  frames: none keyed\n";
    out += "  notes: " + plural(facts.note_texts, "text", "texts") + ", " + plural(facts.notes, "note", "notes") + "\n";
    out += "  curve mode overrides: " + std::to_string(facts.curve_mode_overrides) + "\n";
    return out;
}

// Each mesh and material is labelled with its index, starting at 0. That index is the number a
// mesh's "material N" refers to.
std::string model_text(const ModelFacts& facts) {
    std::string out = "  Formeld model\n";
    out += "  bones: " + std::to_string(facts.bones);
    // The world, local and scale breakdown is shown only when there is at least one bone. Zero
    // bones print just "bones: 0".
    if (facts.bones > 0)
        out += " (world transforms " + std::to_string(facts.bones_with_world) + ", local transforms " +
               std::to_string(facts.bones_with_local) + ", scales " + std::to_string(facts.bones_with_scale) + ")";
    out += "\n";
    for (std::size_t i = 0; i < facts.meshes.size(); ++i) {
        const MeshFacts& mesh = facts.meshes[i];
        out += "  mesh " + std::to_string(i) + ": " + plural(mesh.vertices, "vertex", "vertices") + ", " +
               plural(mesh.triangles, "triangle", "triangles") + ", " +
               plural(mesh.uv_layers, "UV layer", "UV layers") + ", " +
               std::to_string(mesh.weights_per_vertex) + " weights per vertex, " +
               (mesh.colours ? "colours" : "no colours") + ", material " +
               (mesh.material ? std::to_string(*mesh.material) : std::string("none")) + "\n";
    }
    for (std::size_t i = 0; i < facts.materials.size(); ++i) {
        const MaterialFacts& material = facts.materials[i];
        out += "  material " + std::to_string(i) + " " + quoted(material.name) + ":";
        if (material.textures.empty()) out += " no textures";
        // The first texture is preceded by a space and each later one by ", ". Two textures
        // therefore give ` usage1 "a" , usage2 "b"` joined as ` u1 "a", u2 "b"`.
        for (std::size_t t = 0; t < material.textures.size(); ++t)
            out += (t > 0 ? ", " : " ") + material.textures[t].usage + " " + quoted(material.textures[t].file_name);
        out += "\n";
    }
    out += "  blend shapes: " + std::to_string(facts.blend_shapes.size()) + "\n";
    for (const BlendShapeFacts& shape : facts.blend_shapes)
        out += "    " + quoted(shape.name) + " on mesh " + std::to_string(shape.base_mesh) + ", " +
               plural(shape.vertices, "vertex", "vertices") + "\n";
    // The bounds_max value is dereferenced whenever bounds_min is set, so the two must be present
    // together.
    if (facts.bounds_min)
        out += "  bounding box: " + vector_text(*facts.bounds_min) + " to " + vector_text(*facts.bounds_max) + "\n";
    else
        out += "  bounding box: none (no vertices)\n";
    return out;
}

std::string vector_json(kadrun::Vector3 v) {
    return kadrun::JsonObject().real("x", v.x).real("y", v.y).real("z", v.z).finish();
}

std::string curve_json(const CurveTotals& totals) {
    return kadrun::JsonObject().number("curves", totals.curves).number("keys", totals.keys).finish();
}

// Carries the same facts as animation_text. The header-only keys are omitted when there is no
// header, whereas the frame range is always present, written as JSON null when no frame is keyed.
std::string animation_json(const AnimationFacts& facts) {
    kadrun::JsonObject object;
    object.real("frame_rate", facts.framerate).boolean("looping", facts.looping);
    if (facts.header)
        object.number("frame_count", facts.header->frame_count)
            .number("animation_type", facts.header->animation_type)
            .text("animation_type_name", animation_type_name(facts.header->animation_type))
            .number("bones", facts.header->bone_count);
    object.raw("curves", kadrun::JsonObject()
                             .raw("translation", curve_json(facts.translation))
                             .raw("rotation", curve_json(facts.rotation))
                             .raw("scale", curve_json(facts.scale))
                             .raw("blend_shape_weight", curve_json(facts.blend_shape_weight))
                             .finish());
    if (facts.first_frame) {
        object.number("first_frame", *facts.first_frame).number("last_frame", *facts.last_frame);
    } else {
        object.raw("first_frame", "null").raw("last_frame", "null");
    }
    object.raw("notes", kadrun::JsonObject().number("texts", facts.note_texts).number("notes", facts.notes).finish())
        .number("curve_mode_overrides", facts.curve_mode_overrides);
    return object.finish();
}

// Each call to render must return one complete JSON value. Items are joined with ", ", so an empty
// vector yields "[]" and one item yields "[x]".
template <class T, class Render>
std::string json_array(const std::vector<T>& items, Render render) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + render(items[i]);
    return out + "]";
}

std::string model_json(const ModelFacts& facts) {
    kadrun::JsonObject object;
    object.raw("bones", kadrun::JsonObject()
                            .number("count", facts.bones)
                            .number("with_world_transform", facts.bones_with_world)
                            .number("with_local_transform", facts.bones_with_local)
                            .number("with_scale", facts.bones_with_scale)
                            .finish());
    // Meshes appear in vector order, so a mesh's array position equals the index the text report
    // prints.
    object.raw("meshes", json_array(facts.meshes, [](const MeshFacts& mesh) {
        kadrun::JsonObject m;
        m.number("vertices", mesh.vertices)
            .number("triangles", mesh.triangles)
            .number("uv_layers", mesh.uv_layers)
            .number("weights_per_vertex", mesh.weights_per_vertex)
            .boolean("colours", mesh.colours);
        // An absent material is written as explicit null rather than omitted, which keeps every
        // mesh object's keys the same.
        if (mesh.material) m.signed_number("material", *mesh.material);
        else m.raw("material", "null");
        return m.finish();
    }));
    object.raw("materials", json_array(facts.materials, [](const MaterialFacts& material) {
        return kadrun::JsonObject()
            .bytes("name", material.name)
            .raw("textures", json_array(material.textures, [](const TextureFacts& texture) {
                return kadrun::JsonObject().text("usage", texture.usage).bytes("file", texture.file_name).finish();
            }))
            .finish();
    }));
    object.raw("blend_shapes", json_array(facts.blend_shapes, [](const BlendShapeFacts& shape) {
        return kadrun::JsonObject()
            .bytes("name", shape.name)
            .number("base_mesh", shape.base_mesh)
            .number("vertices", shape.vertices)
            .finish();
    }));
    // As in the text form, bounds_max is read only through the bounds_min check, and having no
    // bounds gives "bounding_box": null.
    if (facts.bounds_min)
        object.raw("bounding_box",
                   kadrun::JsonObject().raw("min", vector_json(*facts.bounds_min)).raw("max", vector_json(*facts.bounds_max)).finish());
    else
        object.raw("bounding_box", "null");
    return object.finish();
}

}  // namespace

// The first line is the path with no indent, and every later line is indented. The asset must be
// set, because it is dereferenced unchecked. The last line gives the output path and the Nexa size
// in bytes.
std::string text_summary(const Inspection& inspection) {
    std::string out = inspection.path + "\n";
    if (const auto* animation = std::get_if<kadrun::Animation>(&*inspection.asset))
        out += animation_text(animation_facts(*animation, inspection.movala_header));
    else
        out += model_text(model_facts(std::get<kadrun::Model>(*inspection.asset)));
    out += "  Nexa file: " + inspection.output_path + ", " + plural(inspection.nexa_size, "byte", "bytes") + "\n";
    return out;
}

// Dereferences inspection.error without a check, so it may only be called for a failed inspection.
std::string failure_line(const Inspection& inspection) { return kadrun::describe(*inspection.error); }

// The Missing case always appends the system reason. UnlistableFolder appends it only when
// system_error is nonzero, so a zero error gives just "cannot list the folder".
std::string empty_argument_line(const torvex::EmptyArgument& empty) {
    using torvex::EmptyArgumentReason;
    switch (empty.reason) {
        case EmptyArgumentReason::Missing:
            return empty.argument + ": not found: " + torvex::system_reason(empty.system_error);
        case EmptyArgumentReason::NotASourceFile:
            return empty.argument + ": neither a folder nor a .movala or .formeld file";
        case EmptyArgumentReason::EmptyFolder:
            return empty.argument + ": a folder without .movala or .formeld files (subfolders are not searched)";
        case EmptyArgumentReason::UnlistableFolder:
            return empty.argument + ": cannot list the folder" +
                   (empty.system_error != 0 ? ": " + torvex::system_reason(empty.system_error) : std::string());
    }
    // Reached only if reason holds a value outside the listed enumerators, and then yields the
    // bare argument.
    return empty.argument;
}

// The type, path, format and output keys are written first for both outcomes, so a script can read
// them before checking status.
std::string json_file(const Inspection& inspection) {
    kadrun::JsonObject object;
    object.text("type", "file").bytes("path", inspection.path).text("format", inspection.format);
    object.bytes("output", inspection.output_path);
    // A failure returns early with the error object, and it has no asset or nexa_size keys.
    if (inspection.error) {
        object.text("status", "failed").raw("error", torvex::error_json(*inspection.error));
        return object.finish();
    }
    object.text("status", "ok");
    // On success the asset key is "animation" or "model", never both, chosen by the same variant
    // test as text_summary.
    if (const auto* animation = std::get_if<kadrun::Animation>(&*inspection.asset))
        object.raw("animation", animation_json(animation_facts(*animation, inspection.movala_header)));
    else
        object.raw("model", model_json(model_facts(std::get<kadrun::Model>(*inspection.asset))));
    object.number("nexa_size", inspection.nexa_size);
    return object.finish();
}

// Unlike json_file, this builds nothing locally and passes the whole object through from
// torvex::empty_argument_json.
std::string json_argument(const torvex::EmptyArgument& empty) { return torvex::empty_argument_json(empty); }

}  // namespace torvex_info
