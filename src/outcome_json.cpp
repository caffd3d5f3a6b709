/*
 * Builds the JSON text for a route's error and for a path argument that yielded no file, using
 * kadrun's JsonObject and chaining one field after another before finish(). Optional fields are
 * left out rather than written empty, and system_reason turns an errno value into generic-category
 * text.
 */
#include "outcome_json.hpp"

#include <system_error>

#include "kadrun/json_object.hpp"

namespace torvex {

std::string error_json(const kadrun::Error& error) {
    kadrun::JsonObject object;
    object.text("kind", kadrun::identifier(error.kind))
        .text("message", error.message)
        .optional_number("offset", error.offset);
    if (!error.file.empty()) object.bytes("file", error.file);
    return object.finish();
}

std::string empty_argument_json(const EmptyArgument& empty) {
    kadrun::JsonObject object;
    object.text("type", "argument").bytes("argument", empty.argument).text("reason", to_string(empty.reason));
    if (empty.system_error != 0) object.text("system_error", system_reason(empty.system_error));
    return object.finish();
}

std::string system_reason(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace torvex
