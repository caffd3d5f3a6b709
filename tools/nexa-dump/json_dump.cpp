/*
 * Writes a parsed Nexa file as JSON indented two spaces per level: the header fields, then each
 * root through write_node, which recurses into its children. Text goes through quoted and values
 * through fixed_value_text, both in Json notation. A separator is written only before elements
 * after the first, so no trailing comma appears, and an empty array stays as "[]" on one line.
 */
#include "json_dump.hpp"

#include <string>

#include "value_text.hpp"

namespace nexa_dump {
namespace {

void indent(OutputSink& out, int depth) {
    for (int i = 0; i < depth; ++i) out << "  ";
}

// String properties print each entry of strings(); every other kind prints count values by index.
void write_values(const kadrun::nexa_check::NexaPropertyView& property, OutputSink& out) {
    out << '[';
    if (property.kind == kadrun::nexa_check::NexaKind::String) {
        const auto strings = property.strings();
        for (std::size_t i = 0; i < strings.size(); ++i) out << (i > 0 ? ", " : "") << quoted(strings[i], Notation::Json);
    } else {
        for (std::size_t i = 0; i < property.count; ++i)
            out << (i > 0 ? ", " : "") << fixed_value_text(property, i, Notation::Json);
    }
    out << ']';
}

void write_node(const kadrun::nexa_check::NexaNodeView& node, int depth, OutputSink& out) {
    indent(out, depth);
    out << "{\n";
    indent(out, depth + 1);
    // The hash is written as a quoted string from nexa_hash_text, while size and offset are plain
    // numbers.
    out << "\"identifier\": " << quoted(node.identifier_text(), Notation::Json) << ", \"hash\": \""
        << kadrun::nexa_check::nexa_hash_text(node.hash) << "\", \"size\": " << std::to_string(node.declared_size)
        << ", \"offset\": " << std::to_string(node.offset) << ",\n";
    indent(out, depth + 1);
    out << "\"properties\": [";
    for (std::size_t i = 0; i < node.properties.size(); ++i) {
        const auto& property = node.properties[i];
        out << (i > 0 ? ",\n" : "\n");
        indent(out, depth + 2);
        out << "{\"kind\": \"" << kadrun::nexa_check::nexa_kind_name(property.kind)
            << "\", \"name\": " << quoted(property.name, Notation::Json)
            << ", \"count\": " << std::to_string(property.count) << ", \"values\": ";
        write_values(property, out);
        out << '}';
    }
    // Only a non-empty list moves its closing bracket to a new line at the key's depth.
    if (!node.properties.empty()) {
        out << '\n';
        indent(out, depth + 1);
    }
    out << "],\n";
    indent(out, depth + 1);
    out << "\"children\": [";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        out << (i > 0 ? ",\n" : "\n");
        // Children sit at depth + 2, one level below their "children" key, and carry no trailing
        // newline; the caller writes the separator.
        write_node(node.children[i], depth + 2, out);
    }
    if (!node.children.empty()) {
        out << '\n';
        indent(out, depth + 1);
    }
    out << "]\n";
    indent(out, depth);
    out << '}';
}

}  // namespace

void write_json_dump(const kadrun::nexa_check::NexaFileView& file, OutputSink& out) {
    out << "{\n  \"version\": " << std::to_string(file.version) << ",\n  \"root_count\": "
        << std::to_string(file.root_count) << ",\n  \"reserved\": " << std::to_string(file.reserved)
        << ",\n  \"roots\": [";
    for (std::size_t i = 0; i < file.roots.size(); ++i) {
        out << (i > 0 ? ",\n" : "\n");
        // Roots start at depth 2, inside "roots", itself one level inside the top object.
        write_node(file.roots[i], 2, out);
    }
    // With no roots the array closes as "[]" on the same line.
    out << (file.roots.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace nexa_dump
