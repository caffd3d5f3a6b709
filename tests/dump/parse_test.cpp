/*
 * Checks the Nexa parser against files built by encode_nexa, which returns the encoded bytes along
 * with the offsets where it placed each node, property and payload. Each test parses those bytes
 * with parse_nexa and compares the resulting node and property views with what was encoded: the
 * tree shape, offsets, kinds and decoded values. Other tests check that a wrong declared size is
 * kept rather than rejected, that errors name the file offset and the node path, and that
 * unprintable identifier bytes come out escaped.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model_tree.hpp"
#include "kadrun/nexa_check.hpp"

namespace torvex::dump_tests {
namespace {

using namespace kadrun::nexa_check;

// Finds a property by name. If it is missing, this records a non-fatal failure and falls back to
// the first property instead of aborting the test.
const NexaPropertyView& find(const NexaNodeView& node, std::string_view name) {
    for (const auto& p : node.properties)
        if (p.name == name) return p;
    ADD_FAILURE() << "no property " << name;
    return node.properties.front();
}

TEST(NexaParse, ReadsTheTreeWithItsValues) {
    using namespace model;
    // The EncodedNexa keeps the bytes plus lookups node(), property() and payload(), which give
    // the file offsets encode_nexa chose, so the parsed offsets can be checked exactly.
    const EncodedNexa hand = encode_nexa({model_tree()});
    auto parsed = parse_nexa(hand.bytes, "model.nexa");
    ASSERT_TRUE(parsed) << parsed.error().message;
    const NexaFileView& file = *parsed;
    EXPECT_EQ(file.version, 1u);
    EXPECT_EQ(file.root_count, 1u);
    ASSERT_EQ(file.roots.size(), 1u);

    const NexaNodeView& root = file.roots[0];
    EXPECT_EQ(root.identifier_text(), "root");
    EXPECT_EQ(root.hash, nexa_root_hash);
    // The single root starts right after the 16-byte file header, so its declared size is every
    // byte that follows the header.
    EXPECT_EQ(root.offset, 16u);
    EXPECT_EQ(root.declared_size, hand.bytes.size() - 16);
    ASSERT_EQ(root.children.size(), 1u);

    const NexaNodeView& modl_node = root.children[0];
    // The fixture's model node has four children in a fixed order; index 0 is the skeleton and
    // index 2 is the mesh.
    ASSERT_EQ(modl_node.children.size(), 4u);
    const NexaNodeView& skeleton = modl_node.children[0];
    const NexaNodeView& mesh_node = modl_node.children[2];
    EXPECT_EQ(mesh_node.identifier_text(), "mesh");
    EXPECT_EQ(mesh_node.hash, mesh);
    EXPECT_EQ(mesh_node.offset, hand.node(mesh));

    const auto& vp = find(mesh_node, "vp");
    EXPECT_EQ(vp.kind, NexaKind::Vector3);
    EXPECT_EQ(vp.count, 3u);
    EXPECT_EQ(vp.offset, hand.property(mesh, "vp"));
    EXPECT_EQ(vp.payload_offset, hand.payload(mesh, "vp"));
    // 3 Vector3 values × 3 floats × 4 bytes = 36 payload bytes.
    EXPECT_EQ(vp.payload.size(), 36u);
    // With two arguments, float_at picks a value and then a component. Here value 1, component 0
    // is the x of the second position.
    EXPECT_EQ(vp.float_at(1, 0), 1.0f);
    EXPECT_EQ(vp.float_at(2, 1), 1.0f);
    EXPECT_EQ(find(mesh_node, "u0").float_at(2, 1), 1.0f);
    EXPECT_EQ(find(mesh_node, "f").integer_at(0), 2u);
    EXPECT_EQ(find(mesh_node, "m").integer_at(0), matl);
    EXPECT_EQ(find(mesh_node, "wv").float_at(2), 1.0f);
    EXPECT_EQ(find(mesh_node, "n").strings(), std::vector<std::string_view>{"body"});

    const NexaNodeView& hips_node = skeleton.children[0];
    // The top bone's parent is stored as all ones in 32 bits, which is -1 read as unsigned.
    EXPECT_EQ(find(hips_node, "p").integer_at(0), 0xFFFFFFFFu);
    EXPECT_EQ(find(hips_node, "lr").float_at(0, 3), 1.0f);
}

TEST(NexaParse, ReadsEveryKindByItsOwnCode) {
    // One property for each of the ten kinds, in the same order as the kinds array below, so the
    // loop can pair them by index.
    const EncodedNexa hand = encode_nexa({ExpectedNode{"root",
                                           nexa_root_hash,
                                           {bytes_of("b", {200}), shorts("h", {60000}), ints32("i", {-2}),
                                            ints64("l", {0x0102030405060708ull}), floats("f", {0.1f}),
                                            doubles("d", {-0.5}), strings("s", {"", "x"}),
                                            vectors<2>("v2", {{1, 2}}), vectors<3>("v3", {{1, 2, 3}}),
                                            vectors<4>("v4", {{1, 2, 3, 4}})},
                                           {}}});
    auto parsed = parse_nexa(hand.bytes, "kinds.nexa");
    ASSERT_TRUE(parsed) << parsed.error().message;
    const auto& p = parsed->roots[0].properties;
    ASSERT_EQ(p.size(), 10u);
    const NexaKind kinds[] = {NexaKind::Byte,   NexaKind::Short,   NexaKind::Integer32, NexaKind::Integer64,
                              NexaKind::Float,  NexaKind::Double,  NexaKind::String,    NexaKind::Vector2,
                              NexaKind::Vector3, NexaKind::Vector4};
    for (std::size_t i = 0; i < p.size(); ++i) {
        EXPECT_EQ(p[i].kind, kinds[i]) << p[i].name;
        // The kind-to-code mapping must round-trip for every kind.
        EXPECT_EQ(nexa_kind_from_code(nexa_kind_code(kinds[i])), kinds[i]);
    }
    EXPECT_EQ(p[0].integer_at(0), 200u);
    EXPECT_EQ(p[1].integer_at(0), 60000u);
    // The Integer32 value -2 comes back through integer_at as its unsigned 32-bit pattern.
    EXPECT_EQ(p[2].integer_at(0), 0xFFFFFFFEu);
    EXPECT_EQ(p[3].integer_at(0), 0x0102030405060708ull);
    EXPECT_EQ(p[4].float_at(0), 0.1f);
    EXPECT_EQ(p[5].double_at(0), -0.5);
    EXPECT_EQ(p[6].strings(), (std::vector<std::string_view>{"", "x"}));
    // Three payload bytes for "" and "x" fits each string ending in a zero byte: 1 byte plus 2
    // bytes.
    EXPECT_EQ(p[6].payload.size(), 3u);
    EXPECT_EQ(p[9].float_at(0, 3), 4.0f);
    EXPECT_EQ(nexa_kind_from_code('x'), std::nullopt);
    EXPECT_EQ(nexa_kind_from_code('3' << 8 | 'v'), std::nullopt);  // the bytes 'v', '3': the wrong order
}

TEST(NexaParse, KeepsAWrongSizeForTheCheckToReport) {
    using namespace model;
    EncodedNexa hand = encode_nexa({model_tree()});
    const std::uint32_t wrong = 1000;
    // Overwrites the mesh node's size field, which sits 4 bytes in, just after the identifier,
    // with 1000. Parsing still succeeds and keeps the value for the later check to report.
    std::memcpy(hand.bytes.data() + hand.node(mesh) + 4, &wrong, sizeof wrong);
    auto parsed = parse_nexa(hand.bytes, "model.nexa");
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(parsed->roots[0].children[0].children[2].declared_size, wrong);
}

TEST(NexaParse, FailsWithFileOffsetAndNodePath) {
    using namespace model;
    const EncodedNexa hand = encode_nexa({model_tree()});
    // Cuts the file 4 bytes into the vp payload, so the 36-byte read runs out of data. The message
    // must give the payload offset, the node path with sibling indices, and both byte counts.
    const std::vector<std::byte> cut(hand.bytes.begin(), hand.bytes.begin() + hand.payload(mesh, "vp") + 4);
    auto parsed = parse_nexa(cut, "dir/model.nexa");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().kind, kadrun::ErrorKind::UnexpectedEof);
    EXPECT_EQ(parsed.error().message, "dir/model.nexa: offset " + std::to_string(hand.payload(mesh, "vp")) +
                                          ": root/modl/mesh[0]: property \"vp\": 3 Vector3 values need 36 "
                                          "bytes, only 4 remain in the file");

    std::vector<std::byte> bad_code = hand.bytes;
    // Replaces the first type character of blsh's "ts" property with 'q'. The error prints the
    // code as four hex digits, so 'q' shows as 0x0071.
    bad_code[hand.property(blsh, "ts")] = std::byte{'q'};
    auto unknown = parse_nexa(bad_code, "m.nexa");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().kind, kadrun::ErrorKind::InvalidData);
    EXPECT_NE(unknown.error().message.find("root/modl/blsh[0]: unknown property type code 0x0071"),
              std::string::npos)
        << unknown.error().message;
}

TEST(NexaParse, ShowsOddIdentifierBytesEscaped) {
    // An identifier holding a NUL, a backslash and 0xFF is printed with each odd byte as a
    // lowercase \xNN escape. Hash text is always 16 hex digits.
    const EncodedNexa hand = encode_nexa({ExpectedNode{std::string("r\0\\\xFF", 4), 5, {}, {}}});
    auto parsed = parse_nexa(hand.bytes, "x");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->roots[0].identifier_text(), "r\\x00\\x5c\\xff");
    EXPECT_EQ(nexa_hash_text(5), "0x0000000000000005");
}

}  // namespace
}  // namespace torvex::dump_tests
