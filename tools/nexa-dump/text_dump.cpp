/*
 * Writes the tree depth first. A header line gives the version and root count, then each node gets
 * a line indented two spaces per level, with its properties one level deeper and its children
 * after them. Values are spelled in value_text's Text notation. Unless all_values is set, each
 * property lists at most eight values plus a count of the rest.
 */
#include "text_dump.hpp"

#include <algorithm>
#include <string>

#include "value_text.hpp"

namespace nexa_dump {
namespace {

constexpr std::size_t values_shown = 8;

void indent(OutputSink& out, int depth) {
    for (int i = 0; i < depth; ++i) out << "  ";
}

void write_values(const kadrun::nexa_check::NexaPropertyView& property, bool all_values, OutputSink& out) {
    // Example: a property with 20 values shows 8 and ends with ", ... 12 more"; with all_values
    // set, all 20 are shown.
    const std::size_t shown = all_values ? property.count : std::min<std::size_t>(property.count, values_shown);
    if (property.kind == kadrun::nexa_check::NexaKind::String) {
        const auto strings = property.strings();
        for (std::size_t i = 0; i < shown; ++i) out << (i > 0 ? ", " : " ") << quoted(strings[i], Notation::Text);
    } else {
        for (std::size_t i = 0; i < shown; ++i)
            out << (i > 0 ? ", " : " ") << fixed_value_text(property, i, Notation::Text);
    }
    if (shown < property.count) out << ", ... " << std::to_string(property.count - shown) << " more";
}

void write_node(const kadrun::nexa_check::NexaNodeView& node, int depth, bool all_values, OutputSink& out) {
    indent(out, depth);
    out << node.identifier_text() << " hash " << kadrun::nexa_check::nexa_hash_text(node.hash) << " size "
        << std::to_string(node.declared_size) << " offset " << std::to_string(node.offset) << '\n';
    for (const auto& property : node.properties) {
        indent(out, depth + 1);
        out << kadrun::nexa_check::nexa_kind_name(property.kind) << ' ' << quoted(property.name, Notation::Text) << " ["
            << std::to_string(property.count) << "]";
        // The colon appears only when values follow, so an empty property line ends with "[0]".
        if (property.count > 0) out << ':';
        write_values(property, all_values, out);
        out << '\n';
    }
    // Recursion depth follows tree depth, and each level adds one more indent.
    for (const auto& child : node.children) write_node(child, depth + 1, all_values, out);
}

}  // namespace

void write_text_dump(const kadrun::nexa_check::NexaFileView& file, bool all_values, OutputSink& out) {
    out << "nexa version " << std::to_string(file.version) << ", " << std::to_string(file.root_count)
        << (file.root_count == 1 ? " root" : " roots") << '\n';
    for (const auto& root : file.roots) write_node(root, 0, all_values, out);
}

}  // namespace nexa_dump
