/*
 * Finds a node's children by their four-character identifier, gives each a path for messages, and
 * looks up a node's properties by name. `Source` keeps the file name and the node being read
 * together, so that `optional` and `require` can check a property's kind and build a fault from
 * one place. `require` is built on `optional` and adds only the fault for a missing property. Each
 * fault goes through `fault`, with the property's offset when there is one and otherwise the
 * node's.
 */
#include "nexa_lookup.hpp"

#include <algorithm>
#include <array>

#include "kadrun/little_endian.hpp"

namespace kadrun::nexa_render {

// A shorter name is padded with zero bytes and a longer one is cut to four characters. The bytes
// are then read little-endian, so the first character becomes the lowest byte.
std::uint32_t identifier_of(std::string_view four_characters) {
    char bytes[4] = {};
    std::copy_n(four_characters.begin(), std::min<std::size_t>(4, four_characters.size()), bytes);
    return kadrun::load_le<std::uint32_t>(bytes);
}

std::vector<PlacedNode> children_named(const PlacedNode& parent, std::string_view identifier) {
    // Nodes that a tree holds once are named without an index, the others with their
    // position among siblings of the same identifier, as the reader's messages do.
    constexpr std::array<std::string_view, 4> single{"root", "modl", "skel", "anim"};
    // The four identifiers in `single` get an index only from their second occurrence, and any
    // other identifier always gets one.
    const bool indexed = std::find(single.begin(), single.end(), identifier) == single.end();
    const std::uint32_t wanted = identifier_of(identifier);
    std::vector<PlacedNode> found;
    for (const auto& child : parent.node->children) {
        if (child.identifier != wanted) continue;
        std::string path = parent.path + "/" + std::string(identifier);
        // For example, two "modl" children become "root/modl" and "root/modl[1]", while a single
        // "mesh" child becomes "root/modl/mesh[0]".
        if (indexed || !found.empty()) path += "[" + std::to_string(found.size()) + "]";
        found.push_back({&child, std::move(path)});
    }
    return found;
}

const kadrun::nexa_check::NexaPropertyView* find_property(const kadrun::nexa_check::NexaNodeView& node, std::string_view name) {
    for (const auto& property : node.properties)
        if (property.name == name) return &property;
    return nullptr;
}

kadrun::Error fault(std::string_view file, std::uint64_t offset, const std::string& path, std::string message) {
    return kadrun::make_error(kadrun::ErrorKind::InvalidData,
                              kadrun::nexa_check::format_nexa_problem(file, {offset, path, std::move(message)}));
}

kadrun::Result<const kadrun::nexa_check::NexaPropertyView*> Source::optional(
    std::string_view name, std::initializer_list<kadrun::nexa_check::NexaKind> kinds) const {
    const auto* property = find_property(*at.node, name);
    // A missing property is a success holding a null pointer, not a fault. A caller must check the
    // pointer before using it.
    if (!property) return static_cast<const kadrun::nexa_check::NexaPropertyView*>(nullptr);
    if (std::find(kinds.begin(), kinds.end(), property->kind) != kinds.end()) return property;
    // The accepted kinds are joined into a message such as "Short or Integer32".
    std::string expected;
    for (const auto kind : kinds) {
        if (!expected.empty()) expected += " or ";
        expected += kadrun::nexa_check::nexa_kind_name(kind);
    }
    return fault_at(*property, "property \"" + std::string(name) + "\" holds " +
                                   std::string(kadrun::nexa_check::nexa_kind_name(property->kind)) + " values, expected " +
                                   expected);
}

kadrun::Result<const kadrun::nexa_check::NexaPropertyView*> Source::require(
    std::string_view name, std::initializer_list<kadrun::nexa_check::NexaKind> kinds) const {
    auto property = optional(name, kinds);
    // Only a successful null result is turned into a fault, and a wrong-kind fault passes through
    // unchanged. The offset is the node's, since a missing property has no offset of its own.
    if (property && !*property)
        return fault(file, at.node->offset, at.path, "the node has no \"" + std::string(name) + "\" property");
    return property;
}

kadrun::Error Source::fault_at(const kadrun::nexa_check::NexaPropertyView& property, std::string message) const {
    // The offset points at the property, but the path is the node's, because a property has no
    // path of its own.
    return fault(file, property.offset, at.path, std::move(message));
}

}  // namespace kadrun::nexa_render
