/*
 * Builds, byte by byte with ByteWriter, the Nexa files that the export is expected to write, so
 * that tests can compare the export's output against them. Property helpers in the expected
 * namespace each encode one property, and all of them go through property(), which writes the
 * shared 8-byte header. ExpectedNode holds a tree of nodes, and its size() and encode() walk that
 * tree recursively. expected_file() writes the file header and then encodes the root. The hash
 * counter is passed by reference through encode(), so each node gets the next value in pre-order.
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

namespace torvex::testing {

// One encoded property: 8-byte header, name, values.
struct ExpectedProperty {
    // The complete encoding: header, name bytes and value bytes, copied verbatim into the node
    // that owns it.
    std::vector<std::byte> bytes;
};

namespace expected {

// The header is two type bytes, a 16-bit name length and a 32-bit count, 8 bytes in total,
// followed by the name and the already encoded values; for example, a property named "fps" holding
// one float takes 8 + 3 + 4 = 15 bytes.
inline ExpectedProperty property(char type_low, char type_high, std::string_view name, std::uint32_t count,
                                 const fixtures::ByteWriter& values) {
    fixtures::ByteWriter out;
    out.u8(static_cast<std::uint8_t>(type_low)).u8(static_cast<std::uint8_t>(type_high));
    out.u16(static_cast<std::uint16_t>(name.size())).u32(count).bytes(name).bytes(values.data());
    return {out.take()};
}

// A single string: the count is 1 and the value is the text written by cstring().
inline ExpectedProperty string(std::string_view name, std::string_view text) {
    fixtures::ByteWriter values;
    values.cstring(text);
    return property('s', 0, name, 1, values);
}

// The count is the number of elements, not bytes; each helper below differs only in the type
// letter and in how it writes one element.
inline ExpectedProperty bytes(std::string_view name, const std::vector<std::uint8_t>& list) {
    fixtures::ByteWriter values;
    for (auto v : list) values.u8(v);
    return property('b', 0, name, static_cast<std::uint32_t>(list.size()), values);
}

inline ExpectedProperty shorts(std::string_view name, const std::vector<std::uint16_t>& list) {
    fixtures::ByteWriter values;
    for (auto v : list) values.u16(v);
    return property('h', 0, name, static_cast<std::uint32_t>(list.size()), values);
}

inline ExpectedProperty integers(std::string_view name, const std::vector<std::uint32_t>& list) {
    fixtures::ByteWriter values;
    for (auto v : list) values.u32(v);
    return property('i', 0, name, static_cast<std::uint32_t>(list.size()), values);
}

inline ExpectedProperty floats(std::string_view name, const std::vector<float>& list) {
    fixtures::ByteWriter values;
    for (auto v : list) values.f32(v);
    return property('f', 0, name, static_cast<std::uint32_t>(list.size()), values);
}

// Four floats, written in x, y, z, w order by vector4s().
struct Quad {
    float x, y, z, w;
};

// The only type with a second type byte; each element adds 16 bytes.
inline ExpectedProperty vector4s(std::string_view name, const std::vector<Quad>& list) {
    fixtures::ByteWriter values;
    for (const auto& v : list) values.f32(v.x).f32(v.y).f32(v.z).f32(v.w);
    return property('4', 'v', name, static_cast<std::uint32_t>(list.size()), values);
}

}  // namespace expected

// A node and its subtree; both size() and encode() recurse over the children in the order they are
// stored.
struct ExpectedNode {
    std::string identifier;  // four characters
    std::vector<ExpectedProperty> properties;
    std::vector<ExpectedNode> children;

    // 24 is the fixed part that encode() writes: 4 identifier bytes, a 4-byte size, an 8-byte hash
    // and two 4-byte counts. The total includes every descendant, so a leaf node with one 15-byte
    // property has a size of 39.
    std::size_t size() const {
        std::size_t total = 24;
        for (const auto& p : properties) total += p.bytes.size();
        for (const auto& c : children) total += c.size();
        return total;
    }

    // Hashes count up from `next` in pre-order, the order in which the exports create nodes.
    void encode(fixtures::ByteWriter& out, std::uint64_t& next) const {
        // The size is recomputed here for every node, and it counts the whole subtree, not just
        // this node's own bytes.
        out.bytes(identifier).u32(static_cast<std::uint32_t>(size())).u64(next++);
        out.u32(static_cast<std::uint32_t>(properties.size())).u32(static_cast<std::uint32_t>(children.size()));
        for (const auto& p : properties) out.bytes(p.bytes);
        // Children are encoded after this node has taken its hash, so a parent always has a
        // smaller hash than any of its descendants.
        for (const auto& c : children) c.encode(out, next);
    }
};

// A whole file holding `root`: the header, then the tree with the root hash "KDRNFALX".
inline std::vector<std::byte> expected_file(const ExpectedNode& root) {
    fixtures::ByteWriter out;
    // The file header comes before the tree and takes 16 bytes.
    out.bytes("nexa").u32(1).u32(1).u32(0);
    std::uint64_t hash = 0;
    // The letters are shifted in so that the first one lands in the highest byte; once u64()
    // writes the value in little-endian order, the bytes appear in the file as "KDRNFALX".
    for (char c : std::string_view("XLAFNRDK")) hash = hash << 8 | static_cast<unsigned char>(c);
    root.encode(out, hash);
    return out.take();
}

}  // namespace torvex::testing
