/*
 * Tests the in-memory nexa tree. Each tree hands out hashes from one counter, property names are
 * lower-cased, typed pushes are packed in file layout, and byte sizes add a 24-byte node header,
 * an 8-byte property header, the name and the payload. Most tests then cover values a property
 * does not own: values shared from another property, held in place through an owner kept alive by
 * the tree, or carried into new children, and the point where a change copies them. Death tests
 * check the preconditions of sharing. Nodes and properties are handles that tests copy freely
 * while the tree keeps the data.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "byte_writer.hpp"
#include "kadrun/nexa_node.hpp"

namespace {

using kadrun::NexaNode;
using kadrun::NexaPropertyType;
using kadrun::nexa_identifier;

// Copies the payload into a vector so EXPECT_EQ can compare it with a ByteWriter result and print
// both sides on failure.
std::vector<std::byte> payload_of(const kadrun::NexaProperty& property) {
    return {property.payload().begin(), property.payload().end()};
}

TEST(NexaTree, NewRootIsBare) {
    const NexaNode root = NexaNode::root();
    EXPECT_EQ(root.identifier(), nexa_identifier("root"));
    EXPECT_EQ(root.hash(), NexaNode::root_hash);
    EXPECT_TRUE(root.properties().empty());
    EXPECT_TRUE(root.children().empty());
    // A bare node is only its header, so byte_size and length both come to 24.
    EXPECT_EQ(root.byte_size(), 24u);
    EXPECT_EQ(root.length(), 24u);

    // The hash is the eight bytes "KDRNFALX" read little-endian.
    std::uint64_t expected = 0;
    // memcpy takes the eight bytes in host order, so this comparison matches the comment only on a
    // little-endian host.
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

    // The first child takes the next hash after the root's, whatever its identifier.
    NexaNode model = root.create_child(nexa_identifier("modl"));
    EXPECT_EQ(model.hash(), h + 1);
    NexaNode skeleton = model.create_child(nexa_identifier("skel"));
    EXPECT_EQ(skeleton.hash(), h + 2);
    // The handle is a temporary, yet the node stays in the tree and is found again below through
    // children().
    const std::uint64_t bone = skeleton.create_child(nexa_identifier("bone")).hash();
    EXPECT_EQ(bone, h + 3);
    // Back at the root, then deeper again: the counter is one for the whole tree.
    EXPECT_EQ(root.create_child(nexa_identifier("anim")).hash(), h + 4);
    // Walks root, model, skeleton, bone by index, which shows that create_child appends and the
    // nested node keeps the hash it was given.
    EXPECT_EQ(root.children()[0].children()[0].children()[0].hash(), h + 3);
    EXPECT_EQ(root.children()[1].hash(), h + 4);
}

TEST(NexaTree, EachTreeStartsFromTheRootHash) {
    auto build = [] {
        NexaNode root = NexaNode::root();
        NexaNode anim = root.create_child(nexa_identifier("anim"));
        std::vector<std::uint64_t> hashes{root.hash(), anim.hash()};
        // Three curv children take root_hash + 2, + 3 and + 4, which is why the last hash checked
        // is root_hash + 4.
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
    // The counter of one moves on to 2 even though two was used in between, so counters are per
    // tree.
    EXPECT_EQ(one.create_child(nexa_identifier("anim")).hash(), NexaNode::root_hash + 2);
}

TEST(NexaTree, PropertyNamesAreLowerCasedAndDuplicatesKept) {
    NexaNode root = NexaNode::root();
    // "LP" is stored as "lp", and the two "kv" properties below both stay, in creation order.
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
        // A captureless lambda converts to this plain function pointer, so each row can hold a
        // different push.
        void (*push)(const kadrun::NexaProperty&);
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
        // Every row gets a fresh property on the same root, so each payload holds only that row's
        // pushes.
        const kadrun::NexaProperty property = root.create_property(c.type, "v");
        c.push(property);
        EXPECT_EQ(payload_of(property), c.expected) << "type " << static_cast<int>(c.type);
    }
}

TEST(NexaTree, AppendValuesExtendsThePayload) {
    NexaNode root = NexaNode::root();
    const auto property = root.create_property(NexaPropertyType::Vector3, "p");
    property.push_vector3({1, 2, 3});
    // reserve(2) makes room for two more elements; append_values then returns their bytes
    // uninitialized for the caller to fill.
    property.reserve(2);
    const std::span<std::byte> added = property.append_values(2);
    // Two Vector3 elements of three 4-byte floats each give 24 bytes.
    ASSERT_EQ(added.size(), 24u);
    const float floats[6] = {4, 5, 6, 7, 8, 9};
    std::memcpy(added.data(), floats, sizeof floats);
    // size counts elements, not bytes: one pushed and two appended.
    EXPECT_EQ(property.size(), 3u);
    EXPECT_EQ(payload_of(property),
              torvex::fixtures::ByteWriter().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7).f32(8).f32(9).take());
}

// Properties that grow among one another are moved into larger room and take it up
// later; what each holds stays its own values in order, whatever the kind and however
// small the room left over.
TEST(NexaTree, PropertiesGrowingInTurnKeepTheirOwnValues) {
    NexaNode root = NexaNode::root();
    const auto bytes = root.create_property(NexaPropertyType::Byte, "b");
    const auto floats = root.create_property(NexaPropertyType::Float, "f");
    const auto texts = root.create_property(NexaPropertyType::String, "s");
    const auto vectors = root.create_property(NexaPropertyType::Vector3, "v");
    torvex::fixtures::ByteWriter expected_bytes, expected_floats, expected_texts, expected_vectors;
    // The four properties grow in turn for 300 rounds, so each must grow while the others sit next
    // to it in the tree's storage.
    for (int i = 0; i < 300; ++i) {
        bytes.push_byte(static_cast<std::uint8_t>(i));
        expected_bytes.u8(static_cast<std::uint8_t>(i));
        floats.push_float(static_cast<float>(i));
        expected_floats.f32(static_cast<float>(i));
        // Text lengths cycle from 0 to 6 so the string payload grows by uneven steps, empty
        // strings included.
        const std::string text(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
        texts.push_string(text);
        expected_texts.cstring(text);
        // Every 50th round reserves one to three Vector3 elements, mixing reserved room with
        // growth by push.
        if (i % 50 == 0) vectors.reserve(static_cast<std::size_t>(i % 3 + 1));
        vectors.push_vector3({static_cast<float>(i), 1, 2});
        expected_vectors.f32(static_cast<float>(i)).f32(1).f32(2);
    }
    EXPECT_EQ(payload_of(bytes), expected_bytes.take());
    EXPECT_EQ(payload_of(floats), expected_floats.take());
    EXPECT_EQ(payload_of(texts), expected_texts.take());
    EXPECT_EQ(payload_of(vectors), expected_vectors.take());
    EXPECT_EQ(texts.size(), 300u);
    // Each property counts 8 header bytes plus a one-letter name; payloads are 300 bytes, 300 × 4
    // floats, the texts as written and 300 × 12 for the vectors.
    EXPECT_EQ(root.byte_size(), 24u + (9 + 300) + (9 + 1200) + (9 + texts.payload().size()) + (9 + 3600));
}

// Values of 4 GiB or more cannot be written, but a tree may still hold them: it counts
// them whole, and the writer refuses the node with its true size. Reserved address space
// stands in for the values, which are never read.
TEST(NexaTree, PropertiesOfFourGibibytesOrMoreAreCountedWhole) {
    // 2^32 + 16 bytes, just past what a 32-bit size field can hold.
    constexpr std::size_t huge = (std::size_t{1} << 32) + 16;
    // PROT_NONE with MAP_NORESERVE reserves address space without backing memory; any read would
    // fault, so the test only passes the pointer and size around.
    void* reserved = ::mmap(nullptr, huge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(reserved, MAP_FAILED);
    // The owner unmaps the region when the last copy is dropped, which happens only after the tree
    // releases it.
    const std::shared_ptr<const void> owner(reserved, [](const void* at) { ::munmap(const_cast<void*>(at), huge); });
    const std::span values(static_cast<const std::byte*>(reserved), huge);

    NexaNode root = NexaNode::root();
    const auto held = root.create_child(nexa_identifier("mesh")).create_property(NexaPropertyType::Byte, "v");
    // A Byte property holds huge values in place with the mapping's owner; nothing is copied.
    held.hold_values(values, huge, owner);
    const auto shared = root.create_child(nexa_identifier("mesh")).create_property(NexaPropertyType::Byte, "v");
    // The second property takes the held values and reports the same full size.
    shared.share_values(held);
    for (const auto& property : {held, shared}) EXPECT_EQ(property.payload().size(), huge);
    // The child header, the property header and the one-letter name, plus the whole payload, so
    // the size is not cut to 32 bits.
    EXPECT_EQ(root.children()[1].byte_size(), 24u + 8u + 1u + huge);
    EXPECT_EQ(root.byte_size(), 24u + 2 * (24u + 8u + 1u + huge));

    // Measuring the tree as a one-root file fails with LimitExceeded, and the message carries the
    // true size in decimal.
    const auto measured = kadrun::measure_nexa_file(std::span(&root, 1));
    ASSERT_FALSE(measured);
    EXPECT_EQ(measured.error().kind, kadrun::ErrorKind::LimitExceeded);
    EXPECT_NE(measured.error().message.find(std::to_string(huge)), std::string::npos) << measured.error().message;
}

TEST(NexaTree, ByteSizeCountsHeadersNamesPayloadsAndChildren) {
    NexaNode root = NexaNode::root();
    root.create_property(NexaPropertyType::String, "n").push_string("ab");  // 8 + 1 + 3
    NexaNode child = root.create_child(nexa_identifier("anim"));
    // Four floats of 4 bytes make a 16-byte Vector4; two pushed default vectors give 32 payload
    // bytes.
    const auto keys = child.create_property(NexaPropertyType::Vector4, "kv");  // 8 + 2 + 2 * 16
    keys.push_vector4({});
    keys.push_vector4({});
    child.create_property(NexaPropertyType::String, "e");  // 8 + 1, no values
    child.create_child(nexa_identifier("curv"));           // 24

    // 24 header + (8 + 2 + 32) for kv + (8 + 1) for e + 24 for the curv child comes to 24 + 42 + 9
    // + 24 = 123.
    EXPECT_EQ(root.children()[0].byte_size(), 24u + 42u + 9u + 24u);
    // The n property gives 8 + 1 + 3 = 12, and the anim child adds its 99 bytes past its own
    // 24-byte header: 24 + 12 + 99 = 135.
    EXPECT_EQ(root.byte_size(), 24u + 12u + 99u);
    // length matches byte_size for a root.
    EXPECT_EQ(root.length(), 135u);
}

}  // namespace

namespace {

TEST(NexaTree, SharedValuesCountAsTheSourceValues) {
    NexaNode root = NexaNode::root();
    const auto frames = root.create_child(nexa_identifier("curv")).create_property(NexaPropertyType::Short, "kb");
    for (const std::uint16_t frame : {0, 300, 65535}) frames.push_short(frame);
    // The new property is named "KB", stored as "kb", and takes the values of frames without
    // copying them into its own pushes.
    root.create_child(nexa_identifier("curv")).create_property(NexaPropertyType::Short, "KB").share_values(frames);
    // add_property puts frames itself into a second node, so both nodes now refer to one property.
    root.create_child(nexa_identifier("curv")).add_property(frames);

    const auto expected = torvex::fixtures::ByteWriter().u16(0).u16(300).u16(65535).take();
    ASSERT_EQ(root.children().size(), 3u);
    for (const NexaNode node : root.children()) {
        const kadrun::NexaProperty shared = node.properties()[0];
        EXPECT_EQ(shared.name(), "kb");
        EXPECT_EQ(shared.size(), 3u);
        EXPECT_EQ(payload_of(shared), expected);
        // 24 header + 8 property header + two name bytes + three 2-byte shorts, counted in each
        // node whether its values are its own or shared.
        EXPECT_EQ(node.byte_size(), 24u + 8u + 2u + 6u);
    }
}

// Children made carrying properties hold them first, in order, as if added one by one:
// what they gain later follows, and a later push to a carried property shows in each.
TEST(NexaTree, AChildCarriesItsFirstPropertiesInOrder) {
    NexaNode root = NexaNode::root();
    const auto name = root.create_property(NexaPropertyType::String, "nn");
    const auto frames = root.create_property(NexaPropertyType::Byte, "kb");
    frames.push_byte(7);
    // The carried properties come first in the child, in array order, and the same property may be
    // carried by several children.
    const NexaNode first = root.create_child(nexa_identifier("curv"), std::array{name, frames});
    const NexaNode second = root.create_child(nexa_identifier("curv"), std::array{frames});
    first.create_property(NexaPropertyType::Float, "kv").push_float(1);  // its run moves past second's
    // The push comes after first was made yet shows in first, because carrying keeps the property
    // itself, not a copy of its values.
    name.push_string("hip");

    const auto names_of = [](NexaNode node) {
        std::vector<std::string> names;
        for (const kadrun::NexaProperty property : node.properties()) names.emplace_back(property.name());
        return names;
    };
    EXPECT_EQ(names_of(first), (std::vector<std::string>{"nn", "kb", "kv"}));
    EXPECT_EQ(names_of(second), (std::vector<std::string>{"kb"}));
    // Children made with carried properties still take consecutive hashes from the tree's counter.
    EXPECT_EQ(first.hash() + 1, second.hash());
    EXPECT_EQ(payload_of(first.properties()[0]), torvex::fixtures::ByteWriter().cstring("hip").take());
    // nn now holds "hip" with its zero byte (4), kb one byte, kv one float (4), each with an
    // 8-byte header and a two-letter name.
    EXPECT_EQ(first.byte_size(), 24u + (8 + 2 + 4) + (8 + 2 + 1) + (8 + 2 + 4));
    // kb is counted at the root, in first and in second, since each holder counts a carried
    // property whole.
    EXPECT_EQ(root.byte_size(), 24u + (8 + 2 + 4) + (8 + 2 + 1) + first.byte_size() + 24u + (8 + 2 + 1));
}

// A child made carrying properties and ending in held values is the child made property
// by property: the new property takes the name and kind of the one it is made like, holds
// the values in place and keeps their owner alive; a push to it changes it alone.
TEST(NexaTree, AChildEndingInHeldValuesMatchesOneBuiltPropertyByProperty) {
    auto column = std::make_shared<std::vector<float>>(std::vector<float>{1, 2, 3, 4});
    const std::weak_ptr<std::vector<float>> watch = column;
    // Both spans point into the vector that column owns, so the payload pointers can be compared
    // with them later.
    const auto first_two = std::as_bytes(std::span(*column).first(2));
    const auto last_two = std::as_bytes(std::span(*column).last(2));
    {
        NexaNode root = NexaNode::root();
        const auto name = root.create_property(NexaPropertyType::String, "nn");
        name.push_string("hip");
        const auto like = root.create_property(NexaPropertyType::Float, "kV");
        // Carries name, then adds a property with the name and kind of like that holds two floats
        // from first_two and keeps column alive.
        const NexaNode made = root.create_child(nexa_identifier("curv"), std::array{name}, like, first_two, 2, column);
        const NexaNode built = root.create_child(nexa_identifier("curv"));
        built.add_property(name);
        built.create_property(NexaPropertyType::Float, "kv").hold_values(first_two, 2, column);
        const NexaNode second = root.create_child(nexa_identifier("curv"), std::array{name}, like, last_two, 2, column);
        // The test drops its own reference; from here only the tree keeps the vector alive, as
        // watch shows.
        column.reset();

        ASSERT_EQ(made.properties().size(), 2u);
        const kadrun::NexaProperty held = made.properties()[1];
        // "kV" on like became "kv", and the made property takes that stored name.
        EXPECT_EQ(held.name(), "kv");
        EXPECT_EQ(held.type(), NexaPropertyType::Float);
        EXPECT_EQ(held.size(), 2u);
        // Equal pointers show the values are held in place rather than copied.
        EXPECT_EQ(held.payload().data(), first_two.data());
        EXPECT_EQ(payload_of(held), payload_of(built.properties()[1]));
        EXPECT_EQ(made.byte_size(), built.byte_size());
        // made and built differ only in hash, since each child took the next value of the counter.
        EXPECT_EQ(made.hash() + 1, built.hash());
        EXPECT_EQ(payload_of(second.properties()[1]), std::vector<std::byte>(last_two.begin(), last_two.end()));
        // like lends only its name and kind; its own payload stays empty.
        EXPECT_TRUE(like.payload().empty());

        // The push copies the two held floats before adding 5, so second's view of last_two is
        // untouched.
        held.push_float(5);
        EXPECT_EQ(payload_of(held), torvex::fixtures::ByteWriter().f32(1).f32(2).f32(5).take());
        EXPECT_EQ(payload_of(second.properties()[1]), std::vector<std::byte>(last_two.begin(), last_two.end()));
        // The owner is still alive because second and built still hold values from the vector.
        EXPECT_FALSE(watch.expired());
    }
    // Leaving the scope destroys the tree, which releases the last reference to the vector.
    EXPECT_TRUE(watch.expired());
}

// A push to a property whose values another property took reaches that property alone;
// a property added to several nodes is one property, so a push to it shows in each.
TEST(NexaTree, ChangingASharingPropertyLeavesTheOthers) {
    NexaNode root = NexaNode::root();
    const auto source = root.create_property(NexaPropertyType::Float, "kv");
    source.push_float(1);
    const auto pushed_to = root.create_property(NexaPropertyType::Float, "kv");
    const auto appended_to = root.create_property(NexaPropertyType::Float, "kv");
    const auto untouched = root.create_property(NexaPropertyType::Float, "kv");
    // All three take source's single float; each later keeps or loses that link independently.
    pushed_to.share_values(source);
    appended_to.share_values(source);
    untouched.share_values(source);
    const NexaNode carrier = root.create_child(nexa_identifier("curv"));
    // carrier holds source itself, so it sees every later push to source.
    carrier.add_property(source);

    // The push gives pushed_to a copy before appending 2, so neither source nor the others change.
    pushed_to.push_float(2);
    const float three = 3;
    // append_values copies for appended_to the same way and hands back room for one float, filled
    // here with 3.
    std::memcpy(appended_to.append_values(1).data(), &three, 4);
    source.push_float(4);

    using torvex::fixtures::ByteWriter;
    EXPECT_EQ(payload_of(pushed_to), ByteWriter().f32(1).f32(2).take());
    EXPECT_EQ(payload_of(appended_to), ByteWriter().f32(1).f32(3).take());
    // untouched still reads the value it shared, even after source gained 4.
    EXPECT_EQ(payload_of(untouched), ByteWriter().f32(1).take());
    EXPECT_EQ(payload_of(source), ByteWriter().f32(1).f32(4).take());
    EXPECT_EQ(payload_of(carrier.properties()[0]), ByteWriter().f32(1).f32(4).take());
    EXPECT_EQ(untouched.size(), 1u);
    EXPECT_EQ(source.size(), 2u);
}

// Values held by another structure stay alive with the tree, are written as they stand,
// and are copied before the property changes, leaving the structure alone.
TEST(NexaTree, ValuesHeldElsewhereAreKeptAliveAndCopiedOnChange) {
    std::vector<float> values(40);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    auto column = std::make_shared<std::vector<float>>(values);
    const std::weak_ptr<std::vector<float>> watch = column;
    std::vector<std::byte> expected(values.size() * 4);
    std::memcpy(expected.data(), values.data(), expected.size());
    {
        NexaNode root = NexaNode::root();
        const auto held = root.create_property(NexaPropertyType::Float, "kv");
        // Forty floats, 160 bytes, are held in place with column as owner rather than copied.
        held.share_values(std::as_bytes(std::span(*column)), column->size(), column);
        const auto second = root.create_property(NexaPropertyType::Float, "kv");
        // second takes held's values, so it also refers to the vector's storage.
        second.share_values(held);
        column.reset();

        ASSERT_FALSE(watch.expired());
        EXPECT_EQ(held.size(), 40u);
        // watch.lock() gives a pointer to the vector's data to compare with, and proves the tree
        // kept it alive after the reset.
        EXPECT_EQ(held.payload().data(), reinterpret_cast<const std::byte*>(watch.lock()->data()));
        EXPECT_EQ(payload_of(held), expected);
        // The push copies all forty floats first, so the vector itself gets no forty-first value.
        held.push_float(40);
        auto longer = expected;
        const auto forty = torvex::fixtures::ByteWriter().f32(40).take();
        longer.insert(longer.end(), forty.begin(), forty.end());
        EXPECT_EQ(payload_of(held), longer);
        EXPECT_EQ(*watch.lock(), values);
        // second keeps the original forty values, unaffected by the copy held made.
        EXPECT_EQ(payload_of(second), expected);
    }
    EXPECT_TRUE(watch.expired());
}

// Small values are copied unless their owner is held already for the values shared last;
// hold_values holds them whatever their size. Either way the payload is the values.
TEST(NexaTree, SmallValuesAreHeldOnlyWhereTheirOwnerIsHeld) {
    auto block = std::make_shared<std::vector<float>>(std::vector<float>{1, 2, 3, 4});
    // Eight bytes, the first two floats; rest is the last two.
    const std::span<const std::byte> small = std::as_bytes(std::span(*block)).first(8);
    const std::span<const std::byte> rest = std::as_bytes(std::span(*block)).subspan(8);
    const auto expected_small = torvex::fixtures::ByteWriter().f32(1).f32(2).take();
    const auto expected_rest = torvex::fixtures::ByteWriter().f32(3).f32(4).take();
    const std::weak_ptr<std::vector<float>> watch = block;
    {
        NexaNode root = NexaNode::root();
        const auto copied = root.create_property(NexaPropertyType::Float, "a");
        // Two floats are few enough to be copied, although block is passed as owner.
        copied.share_values(small, 2, block);
        const auto held = root.create_property(NexaPropertyType::Float, "b");
        // hold_values keeps the values in place whatever their size, and now holds block as owner.
        held.hold_values(small, 2, block);
        const auto follows = root.create_property(NexaPropertyType::Float, "c");
        // Small as these values are, block is already held as owner for the values shared last, so
        // they are kept in place.
        follows.share_values(rest, 2, block);
        // A pointer into the block that shares its ownership is the same owner.
        const std::shared_ptr<const float> into_block(block, block->data() + 2);
        const auto aliased = root.create_property(NexaPropertyType::Float, "d");
        aliased.share_values(rest, 2, into_block);
        const auto elsewhere = root.create_property(NexaPropertyType::Float, "e");
        // A different owner means the small values are copied.
        elsewhere.share_values(rest, 2, std::make_shared<int>(0));
        // After the reset only the tree's held owners keep block alive.
        block.reset();

        EXPECT_NE(copied.payload().data(), small.data());
        EXPECT_EQ(held.payload().data(), small.data());
        EXPECT_EQ(follows.payload().data(), rest.data()) << "its owner was held for the values before";
        EXPECT_EQ(aliased.payload().data(), rest.data());
        EXPECT_NE(elsewhere.payload().data(), rest.data());
        EXPECT_EQ(payload_of(aliased), expected_rest);
        EXPECT_EQ(payload_of(elsewhere), expected_rest);
        EXPECT_EQ(payload_of(copied), expected_small);
        EXPECT_EQ(payload_of(held), expected_small);
        EXPECT_EQ(payload_of(follows), expected_rest);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

// A long text is held through its owner, not copied, and written with its zero byte.
TEST(NexaTree, SharedStringsAreHeldOnceAndWrittenWhole) {
    // A 100-character text, long enough to be held through its owner rather than copied.
    const kadrun::SharedText name(std::string(100, 'x'));
    NexaNode root = NexaNode::root();
    const auto first = root.create_property(NexaPropertyType::String, "n");
    first.push_shared_string(name);
    const auto second = root.create_property(NexaPropertyType::String, "n");
    second.push_shared_string(name);
    second.push_string("y");
    const auto expected = torvex::fixtures::ByteWriter().cstring(std::string(100, 'x')).take();
    // The payload begins at the text's own storage, showing the text was not copied.
    EXPECT_EQ(first.payload().data(), reinterpret_cast<const std::byte*>(name.c_str()));
    EXPECT_EQ(payload_of(first), expected);
    EXPECT_EQ(first.size(), 1u);
    // A plain push after a shared one still gives a payload of both strings, each with its zero
    // byte, in order.
    EXPECT_EQ(payload_of(second), torvex::fixtures::ByteWriter().cstring(std::string(100, 'x')).cstring("y").take());
    EXPECT_EQ(second.size(), 2u);
}

TEST(NexaTreeDeathTest, SharingNeedsAnEmptyPropertyOfTheSameKind) {
    NexaNode root = NexaNode::root();
    const auto source = root.create_property(NexaPropertyType::Float, "kv");
    source.push_float(1);
    const auto other_kind = root.create_property(NexaPropertyType::Integer32, "kv");
    // Sharing between a Float and an Integer32 property aborts with a message naming different
    // kinds.
    EXPECT_DEATH(other_kind.share_values(source), "different kinds");
    const auto filled = root.create_property(NexaPropertyType::Float, "kv");
    filled.push_float(2);
    // A property that already has values cannot take shared ones.
    EXPECT_DEATH(filled.share_values(source), "already has values");
    const auto floats = std::make_shared<std::vector<float>>(3, 1.0f);
    const auto vectors = root.create_property(NexaPropertyType::Vector2, "kv");
    // Three floats, 12 bytes, do not give whole Vector2 elements of 8 bytes for the count of one.
    EXPECT_DEATH(vectors.share_values(std::as_bytes(std::span(*floats)), 1, floats), "whole elements");
    NexaNode other_tree = NexaNode::root();
    // source belongs to root, so adding it to a second tree aborts, as does carrying it into a new
    // child there.
    EXPECT_DEATH(other_tree.add_property(source), "another tree");
    EXPECT_DEATH(other_tree.create_child(nexa_identifier("curv"), std::array{source}), "another tree");
    // Using a property of another tree as the model for a held-values child aborts too.
    EXPECT_DEATH(other_tree.create_child(nexa_identifier("curv"), {}, source, std::as_bytes(std::span(*floats)), 3, floats),
                 "another tree");
    // The element check also applies when the values come in through create_child, with vectors as
    // the model.
    EXPECT_DEATH(root.create_child(nexa_identifier("curv"), {}, vectors, std::as_bytes(std::span(*floats)), 1, floats),
                 "whole elements");
}

}  // namespace
