#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "byte_writer.hpp"
#include "kadrun/nexa_node.hpp"

namespace {

using kadrun::NexaNode;
using kadrun::NexaPropertyType;
using kadrun::NexaPropertyValue;
using kadrun::nexa_identifier;

std::vector<std::byte> payload_of(const kadrun::NexaProperty& property) {
    return {property.payload().begin(), property.payload().end()};
}

TEST(NexaTree, NewRootIsBare) {
    const NexaNode root = NexaNode::root();
    EXPECT_EQ(root.identifier(), nexa_identifier("root"));
    EXPECT_EQ(root.hash(), NexaNode::root_hash);
    EXPECT_TRUE(root.properties().empty());
    EXPECT_TRUE(root.children().empty());
    EXPECT_EQ(root.byte_size(), 24u);
    EXPECT_EQ(root.length(), 24u);

    // The hash is the eight bytes "KDRNFALX" read little-endian.
    std::uint64_t expected = 0;
    std::memcpy(&expected, "KDRNFALX", 8);
    EXPECT_EQ(NexaNode::root_hash, expected);
}

TEST(NexaTree, IdentifierPacksFirstCharacterLowest) {
    EXPECT_EQ(nexa_identifier("root"), 0x746F6F72u);
    EXPECT_EQ(nexa_identifier("CMOV"), 0x564F4D43u);
}

TEST(NexaTree, HashesFollowCreationOrderAcrossTheWholeTree) {
    NexaNode root = NexaNode::root();
    const std::uint64_t h = NexaNode::root_hash;

    NexaNode& model = root.create_child(nexa_identifier("modl"));
    EXPECT_EQ(model.hash(), h + 1);
    NexaNode& skeleton = model.create_child(nexa_identifier("skel"));
    EXPECT_EQ(skeleton.hash(), h + 2);
    const std::uint64_t bone = skeleton.create_child(nexa_identifier("bone")).hash();
    EXPECT_EQ(bone, h + 3);
    // Back at the root, then deeper again: the counter is one for the whole tree.
    EXPECT_EQ(root.create_child(nexa_identifier("anim")).hash(), h + 4);
    EXPECT_EQ(root.children()[0].children()[0].children()[0].hash(), h + 3);
    EXPECT_EQ(root.children()[1].hash(), h + 4);
}

TEST(NexaTree, EachTreeStartsFromTheRootHash) {
    auto build = [] {
        NexaNode root = NexaNode::root();
        NexaNode& anim = root.create_child(nexa_identifier("anim"));
        std::vector<std::uint64_t> hashes{root.hash(), anim.hash()};
        for (int i = 0; i < 3; ++i) hashes.push_back(anim.create_child(nexa_identifier("curv")).hash());
        return hashes;
    };
    const auto first = build();
    const auto second = build();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.back(), NexaNode::root_hash + 4);
}

TEST(NexaTree, TreesDoNotShareACounter) {
    NexaNode one = NexaNode::root();
    NexaNode two = NexaNode::root();
    EXPECT_EQ(one.create_child(nexa_identifier("anim")).hash(), NexaNode::root_hash + 1);
    EXPECT_EQ(two.create_child(nexa_identifier("anim")).hash(), NexaNode::root_hash + 1);
    EXPECT_EQ(one.create_child(nexa_identifier("anim")).hash(), NexaNode::root_hash + 2);
}

TEST(NexaTree, PropertyNamesAreLowerCasedAndDuplicatesKept) {
    NexaNode root = NexaNode::root();
    root.create_property(NexaPropertyType::Integer64, "LP");
    root.create_property(NexaPropertyType::Float, "kv");
    root.create_property(NexaPropertyType::Float, "kv");
    const auto properties = root.properties();
    ASSERT_EQ(properties.size(), 3u);
    EXPECT_EQ(properties[0].name(), "lp");
    EXPECT_EQ(properties[0].type(), NexaPropertyType::Integer64);
    EXPECT_EQ(properties[1].name(), "kv");
    EXPECT_EQ(properties[2].name(), "kv");
}

TEST(NexaTree, TypedPushesPackValuesInFileLayout) {
    NexaNode root = NexaNode::root();
    struct Case {
        NexaPropertyType type;
        void (*push)(kadrun::NexaProperty&);
        std::vector<std::byte> expected;
    };
    using torvex::fixtures::ByteWriter;
    const Case cases[] = {
        {NexaPropertyType::Byte, [](auto& p) { p.push_byte(0xAB); }, ByteWriter().u8(0xAB).take()},
        {NexaPropertyType::Short, [](auto& p) { p.push_short(0x1234); }, ByteWriter().u16(0x1234).take()},
        {NexaPropertyType::Integer32, [](auto& p) { p.push_integer32(static_cast<std::uint32_t>(-1)); },
         ByteWriter().u32(0xFFFFFFFF).take()},
        {NexaPropertyType::Integer64, [](auto& p) { p.push_integer64(NexaNode::root_hash); },
         ByteWriter().bytes("KDRNFALX").take()},
        {NexaPropertyType::Float, [](auto& p) { p.push_float(1.5f); }, ByteWriter().f32(1.5f).take()},
        {NexaPropertyType::Double, [](auto& p) { p.push_double(-2.0); },
         ByteWriter().u64(0xC000000000000000ULL).take()},
        {NexaPropertyType::String, [](auto& p) { p.push_string("ab"); p.push_string(""); },
         ByteWriter().cstring("ab").cstring("").take()},
        {NexaPropertyType::Vector2, [](auto& p) { p.push_vector2({1, 2}); }, ByteWriter().f32(1).f32(2).take()},
        {NexaPropertyType::Vector3, [](auto& p) { p.push_vector3({1, 2, 3}); },
         ByteWriter().f32(1).f32(2).f32(3).take()},
        {NexaPropertyType::Vector4, [](auto& p) { p.push_vector4({1, 2, 3, 4}); },
         ByteWriter().f32(1).f32(2).f32(3).f32(4).take()},
    };
    for (const Case& c : cases) {
        kadrun::NexaProperty& property = root.create_property(c.type, "v");
        c.push(property);
        EXPECT_EQ(payload_of(property), c.expected) << "type " << static_cast<int>(c.type);
    }
}

TEST(NexaTree, GenericPushMatchesTypedPush) {
    // Two trees, because a property reference lasts only until the next property of its node.
    NexaNode generic_tree = NexaNode::root();
    NexaNode typed_tree = NexaNode::root();
    struct Case {
        NexaPropertyValue value;
        void (*push)(kadrun::NexaProperty&);
    };
    const Case cases[] = {
        {NexaPropertyValue::of_byte(7), [](auto& p) { p.push_byte(7); }},
        {NexaPropertyValue::of_short(700), [](auto& p) { p.push_short(700); }},
        {NexaPropertyValue::of_integer32(70000), [](auto& p) { p.push_integer32(70000); }},
        {NexaPropertyValue::of_integer64(1ULL << 40), [](auto& p) { p.push_integer64(1ULL << 40); }},
        {NexaPropertyValue::of_float(0.25f), [](auto& p) { p.push_float(0.25f); }},
        {NexaPropertyValue::of_double(0.125), [](auto& p) { p.push_double(0.125); }},
        {NexaPropertyValue::of_string("walk"), [](auto& p) { p.push_string("walk"); }},
        {NexaPropertyValue::of_vector2({1, -1}), [](auto& p) { p.push_vector2({1, -1}); }},
        {NexaPropertyValue::of_vector3({1, -1, 2}), [](auto& p) { p.push_vector3({1, -1, 2}); }},
        {NexaPropertyValue::of_vector4({1, -1, 2, -2}), [](auto& p) { p.push_vector4({1, -1, 2, -2}); }},
    };
    for (const Case& c : cases) {
        auto& generic = generic_tree.create_property(c.value.type(), "g");
        generic.push(c.value);
        auto& typed = typed_tree.create_property(c.value.type(), "t");
        c.push(typed);
        EXPECT_EQ(payload_of(generic), payload_of(typed)) << "type " << static_cast<int>(c.value.type());
        EXPECT_EQ(generic.size(), 1u);
        const std::size_t element = kadrun::nexa_element_size(c.value.type());
        if (element != 0) {
            EXPECT_EQ(c.value.bytes().size(), element);
        }
    }
}

TEST(NexaTree, AppendValuesExtendsThePayload) {
    NexaNode root = NexaNode::root();
    auto& property = root.create_property(NexaPropertyType::Vector3, "p");
    property.push_vector3({1, 2, 3});
    property.reserve(2);
    const std::span<std::byte> added = property.append_values(2);
    ASSERT_EQ(added.size(), 24u);
    const float floats[6] = {4, 5, 6, 7, 8, 9};
    std::memcpy(added.data(), floats, sizeof floats);
    EXPECT_EQ(property.size(), 3u);
    EXPECT_EQ(payload_of(property),
              torvex::fixtures::ByteWriter().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).f32(9).take());
}

TEST(NexaTree, ByteSizeCountsHeadersNamesPayloadsAndChildren) {
    NexaNode root = NexaNode::root();
    root.create_property(NexaPropertyType::String, "n").push_string("ab");  // 8 + 1 + 3
    NexaNode& child = root.create_child(nexa_identifier("anim"));
    auto& keys = child.create_property(NexaPropertyType::Vector4, "kv");  // 8 + 2 + 2 * 16
    keys.push_vector4({});
    keys.push_vector4({});
    child.create_property(NexaPropertyType::String, "e");  // 8 + 1, no values
    child.create_child(nexa_identifier("curv"));           // 24

    EXPECT_EQ(root.children()[0].byte_size(), 24u + 42u + 9u + 24u);
    EXPECT_EQ(root.byte_size(), 24u + 12u + 99u);
    EXPECT_EQ(root.length(), 135u);
}

}  // namespace

namespace {

TEST(NexaTree, SharedValuesCountAsTheSourceValues) {
    NexaNode root = NexaNode::root();
    kadrun::NexaProperty frames(NexaPropertyType::Short, "kb");
    for (const std::uint16_t frame : {0, 300, 65535}) frames.push_short(frame);
    // A reference to a child lasts only until the next child is created.
    root.create_child(nexa_identifier("curv")).create_property(NexaPropertyType::Short, "kb").share_values(frames);
    root.create_child(nexa_identifier("curv")).create_property(NexaPropertyType::Short, "KB").share_values(frames);

    const auto expected = torvex::fixtures::ByteWriter().u16(0).u16(300).u16(65535).take();
    ASSERT_EQ(root.children().size(), 2u);
    for (const NexaNode& node : root.children()) {
        const kadrun::NexaProperty& shared = node.properties()[0];
        EXPECT_EQ(shared.name(), "kb");
        EXPECT_EQ(shared.size(), 3u);
        EXPECT_EQ(payload_of(shared), expected);
        EXPECT_EQ(node.byte_size(), 24u + 8u + 2u + 6u);
    }
}

// A change to any of the properties that share values reaches that property alone.
TEST(NexaTree, ChangingASharingPropertyLeavesTheOthers) {
    kadrun::NexaProperty source(NexaPropertyType::Float, "kv");
    source.push_float(1);
    // One tree each: a reference to a property or a child lasts only until the next one.
    NexaNode trees[3] = {NexaNode::root(), NexaNode::root(), NexaNode::root()};
    auto& pushed_to = trees[0].create_property(NexaPropertyType::Float, "kv");
    auto& appended_to = trees[1].create_property(NexaPropertyType::Float, "kv");
    auto& untouched = trees[2].create_property(NexaPropertyType::Float, "kv");
    pushed_to.share_values(source);
    appended_to.share_values(source);
    untouched.share_values(source);

    pushed_to.push_float(2);
    const float three = 3;
    std::memcpy(appended_to.append_values(1).data(), &three, 4);
    source.push_float(4);

    using torvex::fixtures::ByteWriter;
    EXPECT_EQ(payload_of(pushed_to), ByteWriter().f32(1).f32(2).take());
    EXPECT_EQ(payload_of(appended_to), ByteWriter().f32(1).f32(3).take());
    EXPECT_EQ(payload_of(untouched), ByteWriter().f32(1).take());
    EXPECT_EQ(payload_of(source), ByteWriter().f32(1).f32(4).take());
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_EQ(source.size(), 2u);
}

// Values held by another structure stay alive with the property, are written as they
// stand, and are copied before the property changes.
TEST(NexaTree, ValuesHeldElsewhereAreKeptAliveAndCopiedOnChange) {
    auto column = std::make_shared<std::vector<float>>(std::vector<float>{1, 2});
    kadrun::NexaProperty held(NexaPropertyType::Float, "kv");
    held.share_values(std::as_bytes(std::span(*column)), column);
    kadrun::NexaProperty second(NexaPropertyType::Float, "kv");
    second.share_values(held);
    const std::weak_ptr<std::vector<float>> watch = column;
    column.reset();

    using torvex::fixtures::ByteWriter;
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(held.size(), 2u);
    EXPECT_EQ(payload_of(held), ByteWriter().f32(1).f32(2).take());
    held.push_float(3);
    EXPECT_EQ(payload_of(held), ByteWriter().f32(1).f32(2).f32(3).take());
    EXPECT_EQ(*watch.lock(), (std::vector<float>{1, 2}));
    EXPECT_EQ(payload_of(second), ByteWriter().f32(1).f32(2).take());
    second.push_float(4);
    EXPECT_TRUE(watch.expired());
}

TEST(NexaTreeDeathTest, SharingNeedsAnEmptyPropertyOfTheSameKind) {
    kadrun::NexaProperty source(NexaPropertyType::Float, "kv");
    source.push_float(1);
    kadrun::NexaProperty other_kind(NexaPropertyType::Integer32, "kv");
    EXPECT_DEATH(other_kind.share_values(source), "different kinds");
    kadrun::NexaProperty filled(NexaPropertyType::Float, "kv");
    filled.push_float(2);
    EXPECT_DEATH(filled.share_values(source), "already has values");
    const auto floats = std::make_shared<std::vector<float>>(3, 1.0f);
    kadrun::NexaProperty vectors(NexaPropertyType::Vector2, "kv");
    EXPECT_DEATH(vectors.share_values(std::as_bytes(std::span(*floats)), floats), "whole elements");
}

}  // namespace
