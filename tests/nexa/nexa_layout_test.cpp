/*
 * Builds Nexa trees, writes them with write_nexa_file, and compares every byte of the file with a
 * layout spelled out through ByteWriter. The file starts with "nexa", a u32 1, the root count and
 * a u32 0. Each node is written as its 4-byte identifier, its u32 subtree size, a u64 hash, and
 * u32 counts of properties and children. Its properties come next, then its children, depth first.
 * A property is two type-code bytes, a u16 name length, a u32 value count, the name and the
 * values. The tests cover shared and carried values and check that they are written whole wherever
 * they appear.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "byte_writer.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_node.hpp"
#include "temp_folder.hpp"

namespace {

using kadrun::NexaNode;
using kadrun::NexaPropertyType;
using kadrun::nexa_identifier;
using torvex::fixtures::ByteWriter;

// The root's hash. In each expected layout, a later node in the same tree carries h plus its place
// in creation order, starting at 1.
constexpr std::uint64_t h = NexaNode::root_hash;

class NexaLayout : public testing::Test {
protected:
    // The bytes of a file written for `root`.
    std::vector<std::byte> written(const NexaNode& root) {
        // Each call rewrites out.nexa. EXPECT rather than ASSERT lets the bytes be returned and
        // compared even when the write failed.
        const std::string path = folder_.file("out.nexa");
        const auto result = kadrun::write_nexa_file(path, std::span<const NexaNode>(&root, 1));
        EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
        return torvex::testing::read_file(path);
    }

    // The third field is the root count, which is 1 here. SeveralRootsAreCountedInTheHeader sets
    // it to 2.
    static ByteWriter file_header() { return std::move(ByteWriter().bytes("nexa").u32(1).u32(1).u32(0)); }

    torvex::testing::TempFolder folder_;
};

TEST_F(NexaLayout, BareRootIs24BytesInA40ByteFile) {
    const NexaNode root = NexaNode::root();
    // 24 = 4 identifier + 4 size + 8 hash + 4 property count + 4 child count. The eight literal
    // bytes stand where the other tests put h.
    const auto expected = file_header().bytes("root").u32(24).bytes("KDRNFALX").u32(0).u32(0).take();
    EXPECT_EQ(written(root), expected);
    EXPECT_EQ(expected.size(), 40u);
}

TEST_F(NexaLayout, OneValueStringProperty) {
    NexaNode root = NexaNode::root();
    // Strings are written with a trailing zero, so "ab" takes 3 bytes and the node size is 24 + 12
    // = 36.
    root.create_property(NexaPropertyType::String, "n").push_string("ab");
    // 8 + 1 + 3 bytes: type 's', 0; name length 1; count 1; 'n'; 'a', 'b', 0.
    const auto expected = file_header()
                              .bytes("root").u32(36).u64(h).u32(1).u32(0)
                              .u8('s').u8(0).u16(1).u32(1).bytes("n").cstring("ab")
                              .take();
    EXPECT_EQ(written(root), expected);
}

TEST_F(NexaLayout, PropertyWithoutValuesKeepsHeaderAndName) {
    NexaNode root = NexaNode::root();
    root.create_property(NexaPropertyType::String, "nm");
    // Even with no values, the 8-byte property header and the 2-byte name are kept: 24 + 10 = 34.
    const auto expected = file_header()
                              .bytes("root").u32(34).u64(h).u32(1).u32(0)
                              .u8('s').u8(0).u16(2).u32(0).bytes("nm")
                              .take();
    EXPECT_EQ(written(root), expected);
}

TEST_F(NexaLayout, MinusOneAsInteger32IsFourFFBytes) {
    NexaNode root = NexaNode::root();
    // 16 header + 24 root + 8 property header + 1 name byte + 4 value bytes. The last four bytes
    // are the value itself.
    root.create_property(NexaPropertyType::Integer32, "p").push_integer32(static_cast<std::uint32_t>(-1));
    const auto bytes = written(root);
    ASSERT_EQ(bytes.size(), 16u + 24u + 9u + 4u);
    EXPECT_EQ(std::vector<std::byte>(bytes.end() - 4, bytes.end()), std::vector<std::byte>(4, std::byte{0xFF}));
}

TEST_F(NexaLayout, NestedNodesCarryTheirSubtreeSizes) {
    NexaNode root = NexaNode::root();
    NexaNode anim = root.create_child(nexa_identifier("anim"));
    anim.create_property(NexaPropertyType::Vector3, "kv").push_vector3({1, 2, 3});
    NexaNode curve = anim.create_child(nexa_identifier("curv"));
    curve.create_property(NexaPropertyType::Byte, "k").push_byte(9);
    // curve.hash() is read before CMOV is made. Curve was the second node after the root, so the
    // value is h + 2.
    root.create_property(NexaPropertyType::Integer64, "a").push_integer64(curve.hash());
    const std::uint64_t curve_hash = h + 2;
    root.create_child(nexa_identifier("CMOV"));

    // Sizes add up from the leaves. curv is 24 + 10 (8 + name "k" + one byte). anim is 24 + 22 (8
    // + "kv" + 12 float bytes) + 34. root is 24 + 17 (8 + "a" + 8) + 80 + 24 for CMOV.
    const auto expected = file_header()
                              .bytes("root").u32(24 + 17 + 46 + 34 + 24).u64(h).u32(1).u32(2)
                              .u8('l').u8(0).u16(1).u32(1).bytes("a").u64(curve_hash)
                              .bytes("anim").u32(24 + 22 + 34).u64(h + 1).u32(1).u32(1)
                              .u8('3').u8('v').u16(2).u32(1).bytes("kv").f32(1).f32(2).f32(3)
                              .bytes("curv").u32(24 + 10).u64(curve_hash).u32(1).u32(0)
                              .u8('b').u8(0).u16(1).u32(1).bytes("k").u8(9)
                              .bytes("CMOV").u32(24).u64(h + 3).u32(0).u32(0)
                              .take();
    const auto bytes = written(root);
    EXPECT_EQ(bytes, expected);
    // The root's length matches everything after the 16-byte file header.
    EXPECT_EQ(root.length(), bytes.size() - 16);
}

TEST_F(NexaLayout, EveryKindHasItsTypeCode) {
    struct Case {
        NexaPropertyType type;
        char first;
        char second;
    };
    const Case cases[] = {
        {NexaPropertyType::Byte, 'b', 0},      {NexaPropertyType::Short, 'h', 0},
        {NexaPropertyType::Integer32, 'i', 0}, {NexaPropertyType::Integer64, 'l', 0},
        {NexaPropertyType::Float, 'f', 0},     {NexaPropertyType::Double, 'd', 0},
        {NexaPropertyType::String, 's', 0},    {NexaPropertyType::Vector2, '2', 'v'},
        {NexaPropertyType::Vector3, '3', 'v'}, {NexaPropertyType::Vector4, '4', 'v'},
    };
    for (const Case& c : cases) {
        NexaNode root = NexaNode::root();
        root.create_property(c.type, "x");
        const auto bytes = written(root);
        ASSERT_EQ(bytes.size(), 16u + 24u + 9u);
        // Offset 40 is the first byte after the 16-byte file header and the 24-byte root, where
        // the property's two type bytes start. The vector types use both bytes.
        EXPECT_EQ(bytes[40], std::byte(c.first));
        EXPECT_EQ(bytes[41], std::byte(c.second));
    }
}

TEST_F(NexaLayout, LargePayloadsAndNamesPassThroughUnchanged) {
    // Pieces past the buffer's size go straight to the file; the bytes must not change.
    NexaNode root = NexaNode::root();
    const std::string name(9000, 'q');
    const auto values = root.create_property(NexaPropertyType::Float, name);
    for (int i = 0; i < 5000; ++i) values.push_float(static_cast<float>(i));
    root.create_property(NexaPropertyType::String, "s").push_string(std::string(8191, 'z'));

    ByteWriter expected = file_header();
    // The 9000-byte name and the 20000 bytes of floats each exceed the write buffer. The second
    // property is 8 + 1 + 8191 characters + a terminator.
    expected.bytes("root").u32(static_cast<std::uint32_t>(24 + 8 + 9000 + 20000 + 8 + 1 + 8192)).u64(h).u32(2).u32(0);
    expected.u8('f').u8(0).u16(9000).u32(5000).bytes(name);
    for (int i = 0; i < 5000; ++i) expected.f32(static_cast<float>(i));
    expected.u8('s').u8(0).u16(1).u32(1).bytes("s").cstring(std::string(8191, 'z'));
    EXPECT_EQ(written(root), expected.data());
}

TEST_F(NexaLayout, SeveralRootsAreCountedInTheHeader) {
    const NexaNode roots[] = {NexaNode::root(), NexaNode::root()};
    const std::string path = folder_.file("two.nexa");
    ASSERT_TRUE(kadrun::write_nexa_file(path, roots).has_value());
    ByteWriter expected;
    expected.bytes("nexa").u32(1).u32(2).u32(0);
    // Every root is written with the same hash h, since each is a root of its own.
    for (int i = 0; i < 2; ++i) expected.bytes("root").u32(24).u64(h).u32(0).u32(0);
    EXPECT_EQ(torvex::testing::read_file(path), expected.data());
}

// Values held once and written in several places: a long text held through its owner and
// carried by three nodes (longer than the buffer, so it passes straight to the file), a
// property added to two nodes, and values one property takes from another. Each place
// gets the whole bytes, in order, between the right neighbours.
TEST_F(NexaLayout, SharedPayloadsAreWrittenWholeInEveryPlace) {
    const kadrun::SharedText name(std::string(9000, 'w'));
    NexaNode root = NexaNode::root();
    const auto text = root.create_child(nexa_identifier("blsh")).create_property(NexaPropertyType::String, "n");
    text.push_shared_string(name);
    const auto frames = root.children()[0].create_property(NexaPropertyType::Short, "kb");
    frames.push_short(7);
    frames.push_short(300);
    for (int i = 0; i < 2; ++i) {
        const NexaNode node = root.create_child(nexa_identifier("blsh"));
        node.add_property(text);
        node.create_property(NexaPropertyType::Short, "kb").share_values(frames);
        node.create_property(NexaPropertyType::Byte, "i").push_byte(static_cast<std::uint8_t>(i));
    }

    // One "blsh" node is 24, plus the string property (8 + 1 + 9000 + terminator), plus the short
    // property (8 + 2 + two 2-byte values). Each later node adds a 10-byte byte property.
    const std::uint32_t shape = 24 + (8 + 1 + 9001) + (8 + 2 + 4);
    ByteWriter expected = file_header();
    expected.bytes("root").u32(24 + shape + 2 * (shape + 8 + 1 + 1)).u64(h).u32(0).u32(3);
    expected.bytes("blsh").u32(shape).u64(h + 1).u32(2).u32(0);
    expected.u8('s').u8(0).u16(1).u32(1).bytes("n").cstring(std::string(9000, 'w'));
    expected.u8('h').u8(0).u16(2).u32(2).bytes("kb").u16(7).u16(300);
    for (int i = 0; i < 2; ++i) {
        expected.bytes("blsh").u32(shape + 10).u64(h + 2 + static_cast<std::uint64_t>(i)).u32(3).u32(0);
        expected.u8('s').u8(0).u16(1).u32(1).bytes("n").cstring(std::string(9000, 'w'));
        expected.u8('h').u8(0).u16(2).u32(2).bytes("kb").u16(7).u16(300);
        expected.u8('b').u8(0).u16(1).u32(1).bytes("i").u8(static_cast<std::uint8_t>(i));
    }
    EXPECT_EQ(written(root), expected.take());
}

// A property carried by many nodes is written as it stands at each write, for the tree
// it belongs to: two trees whose carried properties have the same places but other bytes
// go to one file each whole, and a carried property changed between two writes is
// written changed.
TEST_F(NexaLayout, CarriedPropertiesAreWrittenAsTheyStandInTheirTreeAtEachWrite) {
    // Each tree gets one string property on the root, carried by two children that receive it at
    // creation. The property appears three times per tree.
    const auto tree_carrying = [](std::string_view mode) {
        NexaNode root = NexaNode::root();
        const auto carried = root.create_property(NexaPropertyType::String, "m");
        carried.push_string(mode);
        for (int i = 0; i < 2; ++i) root.create_child(nexa_identifier("curv"), std::array{carried});
        return root;
    };
    const auto expect_tree = [](ByteWriter& expected, const std::vector<std::string>& texts) {
        // The property size is the 8-byte header, the 1-byte name, and each text plus its
        // terminator. For {"absolute", "x"} that is 8 + 1 + 9 + 2 = 20.
        std::uint32_t values = 0;
        for (const std::string& text : texts) values += static_cast<std::uint32_t>(text.size() + 1);
        const std::uint32_t property = 8 + 1 + values;
        const auto put_property = [&] {
            expected.u8('s').u8(0).u16(1).u32(static_cast<std::uint32_t>(texts.size())).bytes("m");
            for (const std::string& text : texts) expected.cstring(text);
        };
        expected.bytes("root").u32(24 + property + 2 * (24 + property)).u64(h).u32(1).u32(2);
        put_property();
        for (std::uint64_t i = 1; i <= 2; ++i) {
            expected.bytes("curv").u32(24 + property).u64(h + i).u32(1).u32(0);
            put_property();
        }
    };
    const NexaNode absolute = tree_carrying("absolute");
    const NexaNode additive = tree_carrying("additive");

    const std::string both = folder_.file("both.nexa");
    const std::array roots{absolute, additive};
    // Both trees share one layout but differ in their bytes. Each must come out whole and in order
    // in one file.
    ASSERT_TRUE(kadrun::write_nexa_file(both, roots).has_value());
    ByteWriter expected = std::move(ByteWriter().bytes("nexa").u32(1).u32(2).u32(0));
    expect_tree(expected, {"absolute"});
    expect_tree(expected, {"additive"});
    EXPECT_EQ(torvex::testing::read_file(both), expected.data());

    ByteWriter alone = file_header();
    expect_tree(alone, {"absolute"});
    EXPECT_EQ(written(absolute), alone.take());
    // Pushing onto the root's property changes it in the root and in both children, so all three
    // places are written with two values.
    absolute.properties()[0].push_string("x");
    ByteWriter changed = file_header();
    expect_tree(changed, {"absolute", "x"});
    EXPECT_EQ(written(absolute), changed.take());
}

// Builders add properties to a node after others have gained some (a material gets a
// property per texture node made under it): each node keeps its own in order.
TEST_F(NexaLayout, PropertiesAddedToNodesInTurnKeepTheirOrder) {
    NexaNode root = NexaNode::root();
    const NexaNode first = root.create_child(nexa_identifier("matl"));
    const NexaNode second = root.create_child(nexa_identifier("file"));
    // The two children and the root gain properties in turn. The root gains one only when i is 0,
    // 3 or 6, so it ends with 3 properties.
    constexpr int rounds = 9;
    for (int i = 0; i < rounds; ++i) {
        first.create_property(NexaPropertyType::Byte, "a").push_byte(static_cast<std::uint8_t>(i));
        second.create_property(NexaPropertyType::Byte, "b").push_byte(static_cast<std::uint8_t>(100 + i));
        if (i % 3 == 0) root.create_property(NexaPropertyType::Byte, "r").push_byte(static_cast<std::uint8_t>(200 + i));
    }

    constexpr std::uint32_t property = 8 + 1 + 1;
    // Each byte property is 8 + 1 + 1 = 10 bytes, so a child of 9 is 24 + 90 = 114.
    constexpr std::uint32_t node = 24 + rounds * property;
    ByteWriter expected = file_header();
    expected.bytes("root").u32(24 + 3 * property + 2 * node).u64(h).u32(3).u32(2);
    for (int i = 0; i < rounds; i += 3) expected.u8('b').u8(0).u16(1).u32(1).bytes("r").u8(static_cast<std::uint8_t>(200 + i));
    expected.bytes("matl").u32(node).u64(h + 1).u32(rounds).u32(0);
    for (int i = 0; i < rounds; ++i) expected.u8('b').u8(0).u16(1).u32(1).bytes("a").u8(static_cast<std::uint8_t>(i));
    expected.bytes("file").u32(node).u64(h + 2).u32(rounds).u32(0);
    for (int i = 0; i < rounds; ++i)
        expected.u8('b').u8(0).u16(1).u32(1).bytes("b").u8(static_cast<std::uint8_t>(100 + i));
    EXPECT_EQ(written(root), expected.take());
    ASSERT_EQ(first.properties().size(), static_cast<std::size_t>(rounds));
    // The ninth property of "matl" still holds its own value, 8, after the interleaved additions.
    EXPECT_EQ(first.properties()[rounds - 1].payload()[0], std::byte{rounds - 1});
}

}  // namespace
