#pragma once
// Finding nodes and properties in a parsed tree, and faults that name where they are.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "kadrun/result.hpp"
#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_render {

// A node together with the path that faults name it by, e.g. "root/modl/mesh[1]".
struct PlacedNode {
    const kadrun::nexa_check::NexaNodeView* node = nullptr;
    std::string path;
};

// The identifier of four characters as the reader stores it ("modl" and so on).
std::uint32_t identifier_of(std::string_view four_characters);

// The children of `parent` with one identifier, in file order, with their paths.
std::vector<PlacedNode> children_named(const PlacedNode& parent, std::string_view identifier);

// The first property called `name`, or nothing.
const kadrun::nexa_check::NexaPropertyView* find_property(const kadrun::nexa_check::NexaNodeView& node, std::string_view name);

// The reader's kind of fault line: "FILE: offset N: PATH: message".
kadrun::Error fault(std::string_view file, std::uint64_t offset, const std::string& path, std::string message);

// Where a picture is read from: the file's name for messages, and the node being read.
struct Source {
    std::string_view file;
    PlacedNode at;

    // A required property of one of the given kinds, or a fault naming the node.
    kadrun::Result<const kadrun::nexa_check::NexaPropertyView*> require(std::string_view name,
                                                            std::initializer_list<kadrun::nexa_check::NexaKind> kinds) const;
    // The same, for a property that may be left out.
    kadrun::Result<const kadrun::nexa_check::NexaPropertyView*> optional(std::string_view name,
                                                             std::initializer_list<kadrun::nexa_check::NexaKind> kinds) const;
    kadrun::Error fault_at(const kadrun::nexa_check::NexaPropertyView& property, std::string message) const;
};

}  // namespace kadrun::nexa_render
