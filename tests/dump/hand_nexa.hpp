#pragma once
// Nexa files written by hand for the reader's tests: a small tree description turned
// into bytes with the fixture ByteWriter, with the offset of every node and property
// recorded so that tests can corrupt one field and name where the fault is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "byte_writer.hpp"

namespace torvex::dump_tests {

// The hash of every root: the bytes "KDRNFALX" read as a little-endian u64.
inline constexpr std::uint64_t root_hash = 0x584C41464E52444Bull;

// Two-byte type codes as the format stores them; spelled out here rather than taken
// from the writer.
namespace code {
inline constexpr std::uint16_t byte = 'b', short_ = 'h', integer32 = 'i', integer64 = 'l', float_ = 'f',
                               double_ = 'd', string = 's', vector2 = '2' | 'v' << 8,
                               vector3 = '3' | 'v' << 8, vector4 = '4' | 'v' << 8;
}

struct HandProperty {
    std::uint16_t code = 0;
    std::string name;
    std::uint32_t count = 0;
    std::vector<std::byte> payload;
};

struct HandNode {
    std::string identifier;  // four characters
    std::uint64_t hash = 0;
    std::vector<HandProperty> properties;
    std::vector<HandNode> children;
};

template <class T, class Put>
HandProperty make_property(std::uint16_t type_code, std::string name, const std::vector<T>& values, Put put) {
    fixtures::ByteWriter w;
    for (const auto& v : values) put(w, v);
    return {type_code, std::move(name), static_cast<std::uint32_t>(values.size()), w.take()};
}

inline HandProperty bytes_of(std::string name, std::vector<std::uint8_t> v) {
    return make_property(code::byte, std::move(name), v, [](auto& w, auto x) { w.u8(x); });
}
inline HandProperty shorts(std::string name, std::vector<std::uint16_t> v) {
    return make_property(code::short_, std::move(name), v, [](auto& w, auto x) { w.u16(x); });
}
inline HandProperty ints32(std::string name, std::vector<std::int32_t> v) {
    return make_property(code::integer32, std::move(name), v, [](auto& w, auto x) { w.i32(x); });
}
inline HandProperty ints64(std::string name, std::vector<std::uint64_t> v) {
    return make_property(code::integer64, std::move(name), v, [](auto& w, auto x) { w.u64(x); });
}
inline HandProperty floats(std::string name, std::vector<float> v) {
    return make_property(code::float_, std::move(name), v, [](auto& w, auto x) { w.f32(x); });
}
inline HandProperty doubles(std::string name, std::vector<double> v) {
    return make_property(code::double_, std::move(name), v, [](auto& w, double x) {
        std::uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        w.u64(bits);
    });
}
template <std::size_t N>
HandProperty vectors(std::string name, std::vector<std::array<float, N>> v) {
    static_assert(N >= 2 && N <= 4);
    const std::uint16_t type_code = N == 2 ? code::vector2 : N == 3 ? code::vector3 : code::vector4;
    return make_property(type_code, std::move(name), v, [](auto& w, const auto& x) {
        for (const float c : x) w.f32(c);
    });
}
inline HandProperty strings(std::string name, std::vector<std::string> v) {
    return make_property(code::string, std::move(name), v, [](auto& w, const auto& x) { w.cstring(x); });
}

// A file's bytes and where its parts landed.
struct HandFile {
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

inline std::uint32_t node_size(const HandNode& node) {
    std::size_t size = 24;
    for (const auto& p : node.properties) size += 8 + p.name.size() + p.payload.size();
    for (const auto& c : node.children) size += node_size(c);
    return static_cast<std::uint32_t>(size);
}

inline void encode_node(const HandNode& node, fixtures::ByteWriter& w, HandFile& file) {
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
inline HandFile encode(const std::vector<HandNode>& roots) {
    HandFile file;
    fixtures::ByteWriter w;
    w.bytes("nexa").u32(1).u32(static_cast<std::uint32_t>(roots.size())).u32(0);
    for (const auto& r : roots) encode_node(r, w, file);
    file.bytes = w.take();
    return file;
}

// Node hashes of the model-like tree, in creation order.
namespace model {
inline constexpr std::uint64_t modl = root_hash + 1, skel = root_hash + 2, hips = root_hash + 3,
                               spine = root_hash + 4, ikhd = root_hash + 5, cnst = root_hash + 6,
                               matl = root_hash + 7, file = root_hash + 8, mesh = root_hash + 9,
                               blsh = root_hash + 10;
}

// A skinned triangle with a two-bone skeleton, an IK handle, a constraint, a textured
// material that the mesh names and a blend shape on the mesh.
inline HandNode model_tree() {
    using namespace model;
    HandNode bone0{"bone", hips,
                   {strings("n", {"hips"}), ints32("p", {-1}), vectors<3>("lp", {{0, 1, 0}}),
                    vectors<4>("lr", {{0, 0, 0, 1}})},
                   {}};
    HandNode bone1{"bone", spine, {strings("n", {"spine"}), ints32("p", {0})}, {}};
    HandNode ik{"ikhd",
                ikhd,
                {strings("n", {"reach"}), ints64("sb", {hips}), ints64("eb", {spine}), ints64("tb", {spine}),
                 ints64("pv", {hips}), ints64("pb", {spine}), bytes_of("tr", {0})},
                {}};
    HandNode constraint{"cnst",
                        cnst,
                        {strings("ct", {"pt"}), ints64("cb", {hips}), ints64("tb", {spine}), bytes_of("mo", {1}),
                         bytes_of("sx", {0}), bytes_of("sy", {0}), bytes_of("sz", {0})},
                        {}};
    HandNode skeleton{"skel", skel, {}, {bone0, bone1, ik, constraint}};
    HandNode texture{"file", file, {strings("p", {"steel.png"})}, {}};
    HandNode material{"matl", matl, {strings("n", {"steel"}), strings("t", {"pbr"}), ints64("albedo", {file})},
                      {texture}};
    HandNode mesh_node{"mesh",
                       mesh,
                       {strings("n", {"body"}), bytes_of("ul", {1}), bytes_of("mi", {1}),
                        vectors<3>("vp", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                        vectors<3>("vn", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                        vectors<2>("u0", {{0, 0}, {1, 0}, {0, 1}}), bytes_of("wb", {0, 0, 1}),
                        floats("wv", {1, 1, 1}), bytes_of("f", {2, 1, 0}), ints64("m", {matl})},
                       {}};
    HandNode shape{"blsh",
                   blsh,
                   {strings("n", {"smile"}), ints64("b", {mesh}), bytes_of("vi", {2}),
                    vectors<3>("vp", {{0, 1.5f, 0}}), floats("ts", {1})},
                   {}};
    HandNode modl_node{"modl", modl, {}, {skeleton, material, mesh_node, shape}};
    return HandNode{"root", root_hash, {}, {modl_node}};
}

}  // namespace torvex::dump_tests
