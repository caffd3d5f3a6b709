/*
 * Builds expected Nexa bytes by hand, field by field. ExpectedProperty writes one property record,
 * and ExpectedNode writes its header, then its properties, then its children recursively.
 * expected_nexa_file then puts the 16-byte file header in front of one root. Every field goes
 * through ByteWriter in the same order the parser reads it, so the result can be compared directly
 * with exporter output.
 */
#pragma once
// Expected Nexa files written field by field with ByteWriter, independently of the Nexa
// library, for byte-for-byte comparison with what the export writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "kadrun/math.hpp"

namespace torvex::testing {

// One property: its two type characters, name and values in file layout.
struct ExpectedProperty {
    // First type character: the kind letter, or the digit of a vector kind.
    char type_low;
    // Second type character: 0 for scalar kinds, 'v' for vectors.
    char type_high;
    std::string name;
    // Number of values, not bytes. A string property counts 1 while its payload holds the text
    // plus whatever cstring appends.
    std::uint32_t count;
    fixtures::ByteWriter values;

    // Record layout is two type bytes, a u16 name length, a u32 count, then the name without a
    // terminator, then the value bytes.
    std::vector<std::byte> bytes() const {
        fixtures::ByteWriter out;
        out.u8(static_cast<std::uint8_t>(type_low)).u8(static_cast<std::uint8_t>(type_high));
        out.u16(static_cast<std::uint16_t>(name.size())).u32(count).bytes(name).bytes(values.data());
        return out.take();
    }
};

inline ExpectedProperty string_property(std::string name, std::string_view text) {
    // Strings are written through cstring, with a count of 1.
    ExpectedProperty p{'s', 0, std::move(name), 1, {}};
    p.values.cstring(text);
    return p;
}
inline ExpectedProperty byte_property(std::string name, std::vector<std::uint8_t> list) {
    ExpectedProperty p{'b', 0, std::move(name), static_cast<std::uint32_t>(list.size()), {}};
    for (const auto v : list) p.values.u8(v);
    return p;
}
inline ExpectedProperty integer32_property(std::string name, std::vector<std::uint32_t> list) {
    ExpectedProperty p{'i', 0, std::move(name), static_cast<std::uint32_t>(list.size()), {}};
    for (const auto v : list) p.values.u32(v);
    return p;
}
inline ExpectedProperty integer64_property(std::string name, std::uint64_t value) {
    ExpectedProperty p{'l', 0, std::move(name), 1, {}};
    p.values.u64(value);
    return p;
}
inline ExpectedProperty float_property(std::string name, std::vector<float> list) {
    ExpectedProperty p{'f', 0, std::move(name), static_cast<std::uint32_t>(list.size()), {}};
    for (const auto v : list) p.values.f32(v);
    return p;
}
inline ExpectedProperty vector2_property(std::string name, std::vector<kadrun::Vector2> list) {
    ExpectedProperty p{'2', 'v', std::move(name), static_cast<std::uint32_t>(list.size()), {}};
    for (const auto& v : list) p.values.f32(v.x).f32(v.y);
    return p;
}
inline ExpectedProperty vector3_property(std::string name, std::vector<kadrun::Vector3> list) {
    ExpectedProperty p{'3', 'v', std::move(name), static_cast<std::uint32_t>(list.size()), {}};
    for (const auto& v : list) p.values.f32(v.x).f32(v.y).f32(v.z);
    return p;
}
// Writes exactly one Vector4, so the count is fixed at 1.
inline ExpectedProperty vector4_property(std::string name, kadrun::Vector4 v) {
    ExpectedProperty p{'4', 'v', std::move(name), 1, {}};
    p.values.f32(v.x).f32(v.y).f32(v.z).f32(v.w);
    return p;
}

// One node. The identifier is written as given, with no padding or truncation, so callers must
// pass exactly four bytes.
struct ExpectedNode {
    std::string identifier;  // four characters
    std::uint64_t hash;
    std::vector<ExpectedProperty> properties;
    std::vector<ExpectedNode> children;

    // Header, properties, then children; the size field covers all of them.
    std::vector<std::byte> bytes() const {
        fixtures::ByteWriter body;
        for (const ExpectedProperty& property : properties) body.bytes(property.bytes());
        for (const ExpectedNode& child : children) body.bytes(child.bytes());
        fixtures::ByteWriter out;
        // The size counts the 24-byte header as well: 4 identifier + 4 size + 8 hash + 4 property
        // count + 4 child count. A node with nothing in it declares 24.
        out.bytes(identifier)
            .u32(static_cast<std::uint32_t>(24 + body.size()))
            .u64(hash)
            .u32(static_cast<std::uint32_t>(properties.size()))
            .u32(static_cast<std::uint32_t>(children.size()))
            .bytes(body.data());
        return out.take();
    }
};

// The 16-byte file header and one root.
inline std::vector<std::byte> expected_nexa_file(const ExpectedNode& root) {
    fixtures::ByteWriter out;
    // Magic "nexa", then three u32 fields (1, 1, 0), for 16 bytes before the root.
    out.bytes("nexa").u32(1).u32(1).u32(0).bytes(root.bytes());
    return out.take();
}

// The eight bytes "KDRNFALX" read as a little-endian number.
inline constexpr std::uint64_t expected_root_hash = 0x584C41464E52444BULL;

}  // namespace torvex::testing
