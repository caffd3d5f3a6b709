#pragma once
// Reading back a built Nexa tree in tests: finding nodes and properties and decoding
// their packed values.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kadrun/nexa_node.hpp"

namespace torvex::testing {

inline std::string identifier_text(std::uint32_t identifier) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>((identifier >> (8 * i)) & 0xFF);
    return text;
}

inline std::vector<std::string> child_identifiers(const kadrun::NexaNode& node) {
    std::vector<std::string> out;
    for (const kadrun::NexaNode child : node.children()) out.push_back(identifier_text(child.identifier()));
    return out;
}

inline std::vector<std::string> property_names(const kadrun::NexaNode& node) {
    std::vector<std::string> out;
    for (const kadrun::NexaProperty property : node.properties()) out.push_back(std::string(property.name()));
    return out;
}

// The first property of that name, if any.
inline std::optional<kadrun::NexaProperty> find_property(const kadrun::NexaNode& node, std::string_view name) {
    for (const kadrun::NexaProperty property : node.properties())
        if (property.name() == name) return property;
    return std::nullopt;
}

// The first property of that name; a property of an empty tree of its own (with no
// values) and a test failure when there is none.
inline kadrun::NexaProperty property(const kadrun::NexaNode& node, std::string_view name) {
    if (const auto found = find_property(node, name)) return *found;
    ADD_FAILURE() << "no property " << name;
    static const kadrun::NexaNode empty_tree = kadrun::NexaNode::root();
    static const kadrun::NexaProperty empty = empty_tree.create_property(kadrun::NexaPropertyType::Byte, "");
    return empty;
}

// Values of an integer property of any width, widened.
inline std::vector<std::uint64_t> integers(const kadrun::NexaProperty& property) {
    const std::size_t width = kadrun::nexa_element_size(property.type());
    std::vector<std::uint64_t> out;
    const auto payload = property.payload();
    for (std::size_t at = 0; at + width <= payload.size(); at += width) {
        std::uint64_t value = 0;
        std::memcpy(&value, payload.data() + at, width);
        out.push_back(value);
    }
    return out;
}

inline std::vector<float> floats(const kadrun::NexaProperty& property) {
    std::vector<float> out(property.payload().size() / 4);
    std::memcpy(out.data(), property.payload().data(), out.size() * 4);
    return out;
}

inline std::string text(const kadrun::NexaProperty& property) {
    const auto payload = property.payload();
    if (payload.empty()) return {};
    return std::string(reinterpret_cast<const char*>(payload.data()), payload.size() - 1);
}

}  // namespace torvex::testing
