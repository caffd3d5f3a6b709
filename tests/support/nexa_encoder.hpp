#pragma once
// Nexa files written field by field with the fixture ByteWriter, apart from the Nexa
// library: the expected bytes of an export, and hand-made files for the reader's tests.
// Every node and property offset is recorded so that a test can corrupt one field and
// name where the fault is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "byte_writer.hpp"

namespace torvex::testing {

// The hash of every root: the bytes "KDRNFALX" read as a little-endian u64. The exports
// give the nodes below it the following numbers, in the order they create them.
inline constexpr std::uint64_t nexa_root_hash = 0x584C41464E52444Bull;

// Two-byte type codes as the format stores them; spelled out here rather than taken
// from the writer.
namespace nexa_code {
inline constexpr std::uint16_t byte = 'b', short_ = 'h', integer32 = 'i', integer64 = 'l', float_ = 'f',
                               double_ = 'd', string = 's', vector2 = '2' | 'v' << 8,
                               vector3 = '3' | 'v' << 8, vector4 = '4' | 'v' << 8;
}

struct ExpectedProperty {
    std::uint16_t code = 0;
    std::string name;
    std::uint32_t count = 0;
    std::vector<std::byte> payload;  // the values in file layout
};

struct ExpectedNode {
    std::string identifier;  // four characters
    std::uint64_t hash = 0;
    std::vector<ExpectedProperty> properties;
    std::vector<ExpectedNode> children;
};

template <class T, class Put>
ExpectedProperty make_property(std::uint16_t type_code, std::string name, const std::vector<T>& values, Put put) {
    fixtures::ByteWriter w;
    for (const auto& v : values) put(w, v);
    return {type_code, std::move(name), static_cast<std::uint32_t>(values.size()), w.take()};
}

inline ExpectedProperty bytes_of(std::string name, std::vector<std::uint8_t> v) {
    return make_property(nexa_code::byte, std::move(name), v, [](auto& w, auto x) { w.u8(x); });
}
inline ExpectedProperty shorts(std::string name, std::vector<std::uint16_t> v) {
    return make_property(nexa_code::short_, std::move(name), v, [](auto& w, auto x) { w.u16(x); });
}
// Signed or unsigned values alike: -1 and 0xFFFFFFFF are the same four bytes.
inline ExpectedProperty ints32(std::string name, std::vector<std::int64_t> v) {
    return make_property(nexa_code::integer32, std::move(name), v,
                         [](auto& w, std::int64_t x) { w.u32(static_cast<std::uint32_t>(x)); });
}
inline ExpectedProperty ints64(std::string name, std::vector<std::uint64_t> v) {
    return make_property(nexa_code::integer64, std::move(name), v, [](auto& w, auto x) { w.u64(x); });
}
inline ExpectedProperty floats(std::string name, std::vector<float> v) {
    return make_property(nexa_code::float_, std::move(name), v, [](auto& w, auto x) { w.f32(x); });
}
inline ExpectedProperty doubles(std::string name, std::vector<double> v) {
    return make_property(nexa_code::double_, std::move(name), v, [](auto& w, double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        w.u64(bits);
    });
}
template <std::size_t N>
ExpectedProperty vectors(std::string name, std::vector<std::array<float, N>> v) {
    static_assert(N >= 2 && N <= 4);
    const std::uint16_t type_code = N == 2 ? nexa_code::vector2 : N == 3 ? nexa_code::vector3 : nexa_code::vector4;
    return make_property(type_code, std::move(name), v, [](auto& w, const auto& x) {
        for (const float c : x) w.f32(c);
    });
}
inline ExpectedProperty strings(std::string name, std::vector<std::string> v) {
    return make_property(nexa_code::string, std::move(name), v, [](auto& w, const auto& x) { w.cstring(x); });
}
inline ExpectedProperty string_of(std::string name, std::string_view text) {
    return strings(std::move(name), {std::string(text)});
}

// A file's bytes and where its parts landed.
struct EncodedNexa {
    std::vector<std::byte> bytes;
    std::map<std::uint64_t, std::size_t> node_offsets;  // by node hash
    std::map<std::pair<std::uint64_t, std::string>, std::size_t> property_offsets;  // by (hash, name)

    std::size_t node(std::uint64_t hash) const { return node_offsets.at(hash); }
    std::size_t property(std::uint64_t hash, const std::string& name) const {
        return property_offsets.at({hash, name});
    }
    // Where the first value of a property starts.
    std::size_t payload(std::uint64_t hash, const std::string& name) const {
        return property(hash, name) + 8 + name.size();
    }
};

inline std::uint32_t node_size(const ExpectedNode& node) {
    std::size_t size = 24;
    for (const auto& p : node.properties) size += 8 + p.name.size() + p.payload.size();
    for (const auto& c : node.children) size += node_size(c);
    return static_cast<std::uint32_t>(size);
}

inline void encode_node(const ExpectedNode& node, fixtures::ByteWriter& w, EncodedNexa& file) {
    file.node_offsets.emplace(node.hash, w.size());
    w.bytes(node.identifier).u32(node_size(node)).u64(node.hash);
    w.u32(static_cast<std::uint32_t>(node.properties.size())).u32(static_cast<std::uint32_t>(node.children.size()));
    for (const auto& p : node.properties) {
        file.property_offsets.emplace(std::pair{node.hash, p.name}, w.size());
        w.u16(p.code).u16(static_cast<std::uint16_t>(p.name.size())).u32(p.count).bytes(p.name).bytes(p.payload);
    }
    for (const auto& c : node.children) encode_node(c, w, file);
}

// The 16-byte header ("nexa", version 1, the root count, 0) and the roots.
inline EncodedNexa encode_nexa(const std::vector<ExpectedNode>& roots) {
    EncodedNexa file;
    fixtures::ByteWriter w;
    w.bytes("nexa").u32(1).u32(static_cast<std::uint32_t>(roots.size())).u32(0);
    for (const auto& r : roots) encode_node(r, w, file);
    file.bytes = w.take();
    return file;
}

// Gives `node` and everything below it the hashes counting up from `next` in pre-order,
// the order in which the exports create nodes.
inline void number_hashes(ExpectedNode& node, std::uint64_t& next) {
    node.hash = next++;
    for (auto& c : node.children) number_hashes(c, next);
}

// The bytes of a file that holds `root` alone, its hashes as given.
inline std::vector<std::byte> expected_nexa_file(const ExpectedNode& root) { return encode_nexa({root}).bytes; }

// The bytes of a file that holds `root` alone, hashed as an export would hash it.
inline std::vector<std::byte> expected_export_file(ExpectedNode root) {
    std::uint64_t next = nexa_root_hash;
    number_hashes(root, next);
    return expected_nexa_file(root);
}

}  // namespace torvex::testing
