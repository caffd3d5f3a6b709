/*
 * Tests check_nexa, which scans encoded nexa bytes and returns problems that each carry a byte
 * offset, a slash-separated node path and a message. Trees built with encode_nexa must produce no
 * problems. Each entry of model_corruptions changes or cuts one spot of an encoded model tree and
 * must produce exactly one problem with the expected offset, path and message. Further tests check
 * that every truncation is caught, that problems come in file order, that the check resumes behind
 * a broken node and that nesting stops at 64 levels. EncodedNexa's node, property and payload
 * lookups give the byte offsets the cases edit and expect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model_tree.hpp"
#include "kadrun/nexa_check.hpp"

namespace torvex::dump_tests {
namespace {

using namespace kadrun::nexa_check;

using Bytes = std::vector<std::byte>;

// Each problem is formatted under the file name "f", one per line. An empty result means the check
// found nothing, which keeps failure output readable.
std::string describe(const std::vector<NexaProblem>& problems) {
    std::string text;
    for (const auto& p : problems) text += format_nexa_problem("f", p) + "\n";
    return text;
}

// memcpy writes and reads in host byte order and avoids unaligned access. Nothing checks that `at`
// leaves room for the value.
void put_u16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
void put_u64(Bytes& b, std::size_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
std::uint32_t get_u32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// A root holding one "anim" node with three children. Hashes count up from nexa_root_hash so every
// node's hash is distinct and no reference dangles.
ExpectedNode animation_tree() {
    ExpectedNode curve{"curv",
                   nexa_root_hash + 2,
                   {strings("nn", {"hips"}), strings("m", {"absolute"}), strings("kp", {"rq"}),
                    shorts("kb", {0, 300}), vectors<4>("kv", {{0, 0, 0, 1}, {0, 0.5f, 0, 0.5f}})},
                   {}};
    ExpectedNode note{"ntif", nexa_root_hash + 3, {strings("n", {"step"}), ints32("kb", {3, 10})}, {}};
    ExpectedNode override_node{"CMOV",
                           nexa_root_hash + 4,
                           {strings("nn", {"hips"}), strings("m", {"relative"}), bytes_of("ot", {1}),
                            bytes_of("or", {0}), bytes_of("os", {0})},
                           {}};
    ExpectedNode anim{"anim",
                  nexa_root_hash + 1,
                  {floats("fr", {30}), bytes_of("lo", {1}), doubles("d", {0.25})},
                  {curve, note, override_node}};
    return ExpectedNode{"root", nexa_root_hash, {}, {anim}};
}

TEST(NexaCheck, AcceptsValidFiles) {
    const struct {
        const char* name;
        EncodedNexa file;
    } cases[] = {
        {"model", encode_nexa({model_tree()})},
        {"animation", encode_nexa({animation_tree()})},
        {"bare root", encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {}}})},
        {"no roots", encode_nexa({})},
        {"empty properties", encode_nexa({ExpectedNode{"root", nexa_root_hash, {strings("s", {}), bytes_of("b", {})}, {}}})},
        {"empty and non-ASCII strings", encode_nexa({ExpectedNode{"root", nexa_root_hash, {strings("s", {"", "\xC3\xA9t\xC3\xA9"})}, {}}})},
    };
    // Covers an empty root list, empty value lists and a string holding an empty and a multibyte
    // UTF-8 value.
    for (const auto& c : cases) EXPECT_EQ(describe(check_nexa(c.file.bytes)), "") << c.name;
}

TEST(NexaCheck, BareRootFileIsFortyBytes) {
    const EncodedNexa file = encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {}}});
    // 40 bytes is the 16-byte file header plus one 24-byte node header, with no properties or
    // children.
    ASSERT_EQ(file.bytes.size(), 40u);
    EXPECT_TRUE(check_nexa(file.bytes).empty());
}

// corrupt returns a changed copy of the bytes. offset computes the expected offset from the
// unchanged file, because a cut or edit may make the lookups unusable. message only needs to
// appear somewhere in the reported text.
struct Corruption {
    const char* name;
    std::function<Bytes(const EncodedNexa&)> corrupt;
    std::function<std::size_t(const EncodedNexa&)> offset;
    std::string path;
    std::string message;  // a part of the message
};

Bytes cut(const EncodedNexa& f, std::size_t length) { return Bytes(f.bytes.begin(), f.bytes.begin() + length); }

// The fixed offsets follow the layout the cases rely on. The header has magic at 0, version at 4,
// root count at 8 and reserved at 12. Each 24-byte node header holds its size at +4, hash at +8,
// property count at +16 and child count at +20. An 8-byte property header holds its type code at 0
// and value count at +4, with the name right after. So the root's size field sits at 16 + 4 = 20.
std::vector<Corruption> model_corruptions() {
    using namespace model;
    // at(n) builds an offset function that ignores the file and returns a fixed header position.
    const auto at = [](std::size_t n) { return [n](const EncodedNexa&) { return n; }; };
    // Worked cases: a 16-byte cut leaves the one declared root unread and is reported at the count
    // field, offset 8. A 30-byte cut leaves 14 of the root's 24 header bytes, reported at 16. A
    // value count of 0x40000000 Vector3s needs 0x40000000 × 12 = 12884901888 bytes, a size beyond
    // 32 bits, so the message shows the check does not wrap.
    return {
        {"node size one too large",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, f.node(mesh) + 4, get_u32(b, f.node(mesh) + 4) + 1); return b; },
         [](const EncodedNexa& f) { return f.node(mesh) + 4; }, "root/modl/mesh[0]", "does not match"},
        {"root size too small",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, 20, get_u32(b, 20) - 8); return b; },
         at(20), "root", "the node size"},
        {"cut to nothing", [](const EncodedNexa& f) { return cut(f, 0); }, at(0), "",
         "the file is 0 bytes long, shorter than the 16-byte header"},
        {"cut inside the header", [](const EncodedNexa& f) { return cut(f, 15); }, at(0), "", "shorter than the 16-byte header"},
        {"cut after the header", [](const EncodedNexa& f) { return cut(f, 16); }, at(8), "",
         "the header declares 1 root node, but the file ends after 0"},
        {"cut inside the root header", [](const EncodedNexa& f) { return cut(f, 30); }, at(16), "",
         "a node header needs 24 bytes, only 14 remain in the file"},
        {"cut inside a property header",
         [](const EncodedNexa& f) { return cut(f, f.property(mesh, "vp") + 5); },
         [](const EncodedNexa& f) { return f.property(mesh, "vp"); }, "root/modl/mesh[0]",
         "a property header needs 8 bytes, only 5 remain"},
        {"cut inside vector values",
         [](const EncodedNexa& f) { return cut(f, f.payload(mesh, "vp") + 5); },
         [](const EncodedNexa& f) { return f.payload(mesh, "vp"); }, "root/modl/mesh[0]",
         "property \"vp\": 3 Vector3 values need 36 bytes, only 5 remain in the file"},
        {"cut inside a string",
         [](const EncodedNexa& f) { return cut(f, f.payload(file, "p") + 3); },
         [](const EncodedNexa& f) { return f.payload(file, "p"); }, "root/modl/matl[0]/file[0]",
         "property \"p\": String value 0 has no terminating zero byte before the end of the file"},
        {"cut before the last byte",
         [](const EncodedNexa& f) { return cut(f, f.bytes.size() - 1); },
         [](const EncodedNexa& f) { return f.payload(blsh, "ts"); }, "root/modl/blsh[0]",
         "1 Float value needs 4 bytes, only 3 remain"},
        {"unknown type code",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u16(b, f.property(mesh, "ul"), 'x' | 'x' << 8); return b; },
         [](const EncodedNexa& f) { return f.property(mesh, "ul"); }, "root/modl/mesh[0]",
         "unknown property type code 0x7878 (\"xx\")"},
        {"dangling mesh material",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.payload(mesh, "m"), nexa_root_hash + 99); return b; },
         [](const EncodedNexa& f) { return f.payload(mesh, "m"); }, "root/modl/mesh[0]",
         "reference \"m\" names the hash 0x584c41464e5244ae, which no node in the file has"},
        {"dangling blend shape base",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.payload(blsh, "b"), 7); return b; },
         [](const EncodedNexa& f) { return f.payload(blsh, "b"); }, "root/modl/blsh[0]", "reference \"b\" names the hash 0x0000000000000007"},
        {"dangling IK pole vector",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.payload(ikhd, "pv"), 0); return b; },
         [](const EncodedNexa& f) { return f.payload(ikhd, "pv"); }, "root/modl/skel/ikhd[0]", "reference \"pv\""},
        {"dangling constraint target",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.payload(cnst, "tb"), 1); return b; },
         [](const EncodedNexa& f) { return f.payload(cnst, "tb"); }, "root/modl/skel/cnst[0]", "reference \"tb\""},
        {"dangling texture slot",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.payload(matl, "albedo"), 1); return b; },
         [](const EncodedNexa& f) { return f.payload(matl, "albedo"); }, "root/modl/matl[0]", "reference \"albedo\""},
        {"duplicate hash",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u64(b, f.node(blsh) + 8, hips); return b; },
         [](const EncodedNexa& f) { return f.node(blsh) + 8; }, "root/modl/blsh[0]",
         "the hash 0x584c41464e52444e is also the hash of the node at offset"},
        {"invalid UTF-8 in a string",
         [](const EncodedNexa& f) { Bytes b = f.bytes; b[f.payload(matl, "n")] = std::byte{0xFF}; return b; },
         [](const EncodedNexa& f) { return f.payload(matl, "n"); }, "root/modl/matl[0]",
         "property \"n\": String value 0 is not valid UTF-8"},
        {"invalid UTF-8 in a name",
         [](const EncodedNexa& f) { Bytes b = f.bytes; b[f.property(mesh, "vn") + 8] = std::byte{0xC3}; return b; },
         [](const EncodedNexa& f) { return f.property(mesh, "vn") + 8; }, "root/modl/mesh[0]",
         "property \"\\xc3n\": the name is not valid UTF-8"},
        {"bad magic",
         [](const EncodedNexa& f) { Bytes b = f.bytes; b[3] = std::byte{'b'}; return b; }, at(0), "",
         "the magic is \"nexb\", expected \"nexa\""},
        {"version 2", [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, 4, 2); return b; }, at(4), "",
         "the version is 2, expected 1"},
        {"reserved not zero", [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, 12, 5); return b; }, at(12), "",
         "the reserved field is 5, expected 0"},
        {"trailing bytes",
         [](const EncodedNexa& f) { Bytes b = f.bytes; b.resize(b.size() + 3); return b; },
         [](const EncodedNexa& f) { return f.bytes.size(); }, "", "3 bytes follow the last root node"},
        {"huge property count",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, f.node(mesh) + 16, 0xFFFFFFFF); return b; },
         [](const EncodedNexa& f) { return f.node(mesh) + 16; }, "root/modl/mesh[0]",
         "a property count of 4294967295 cannot fit in the"},
        {"huge child count",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, f.node(modl) + 20, 0x7FFFFFFF); return b; },
         [](const EncodedNexa& f) { return f.node(modl) + 20; }, "root/modl", "a child count of 2147483647 cannot fit"},
        {"huge value count",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, f.property(mesh, "vp") + 4, 0x40000000); return b; },
         [](const EncodedNexa& f) { return f.payload(mesh, "vp"); }, "root/modl/mesh[0]",
         "property \"vp\": 1073741824 Vector3 values need 12884901888 bytes, only"},
        {"huge string count",
         [](const EncodedNexa& f) { Bytes b = f.bytes; put_u32(b, f.property(blsh, "n") + 4, 0xFFFFFFFF); return b; },
         [](const EncodedNexa& f) { return f.payload(blsh, "n"); }, "root/modl/blsh[0]",
         "property \"n\": 4294967295 String values need at least 4294967295 bytes"},
    };
}

// Exactly one problem per corruption also shows that one fault is not reported again against later
// nodes.
TEST(NexaCheck, NamesTheOffsetAndNodeOfEachCorruption) {
    const EncodedNexa original = encode_nexa({model_tree()});
    for (const auto& c : model_corruptions()) {
        const auto problems = check_nexa(c.corrupt(original));
        ASSERT_EQ(problems.size(), 1u) << c.name << "\n" << describe(problems);
        // The expected offset is taken from the original, since the corrupted copy may be cut
        // short.
        EXPECT_EQ(problems[0].offset, c.offset(original)) << c.name;
        EXPECT_EQ(problems[0].node_path, c.path) << c.name;
        EXPECT_NE(problems[0].message.find(c.message), std::string::npos)
            << c.name << ": " << problems[0].message;
    }
}

// Every prefix from 0 bytes up to one byte short must be rejected, so no truncated file passes as
// complete. The full length is left out because it is valid.
TEST(NexaCheck, EveryCutOfAValidFileIsReported) {
    const EncodedNexa original = encode_nexa({model_tree()});
    for (std::size_t length = 0; length < original.bytes.size(); ++length)
        EXPECT_FALSE(check_nexa(cut(original, length)).empty()) << length;
}

TEST(NexaCheck, StringRunningToTheEndOfTheFileHasNoTerminator) {
    // With a single string property, the file ends on that string's zero byte. Replacing it with
    // 'c' makes "abc" run to the end of the file.
    EncodedNexa file = encode_nexa({ExpectedNode{"root", nexa_root_hash, {strings("n", {"ab"})}, {}}});
    file.bytes.back() = std::byte{'c'};
    const auto problems = check_nexa(file.bytes);
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_EQ(problems[0].offset, file.payload(nexa_root_hash, "n"));
    EXPECT_EQ(problems[0].node_path, "root");
    EXPECT_EQ(problems[0].message,
              "property \"n\": String value 0 has no terminating zero byte before the end of the file");
}

// Two edits give three problems. The mesh reference has the wrong type. The blend-shape reference
// has two values, which breaks the count rule. Its second value, at payload + 8, names no node and
// is reported on its own.
TEST(NexaCheck, ReferenceOfTheWrongKindOrCount) {
    using namespace model;
    ExpectedNode tree = model_tree();
    ExpectedNode& modl_node = tree.children[0];
    modl_node.children[2].properties.back() = ints32("m", {7});                    // mesh "m"
    modl_node.children[3].properties[1] = ints64("b", {mesh, nexa_root_hash + 50});      // blsh "b"
    const EncodedNexa file = encode_nexa({tree});
    const auto problems = check_nexa(file.bytes);
    ASSERT_EQ(problems.size(), 3u) << describe(problems);
    EXPECT_EQ(format_nexa_problem("m.nexa", problems[0]),
              "m.nexa: offset " + std::to_string(file.property(mesh, "m")) +
                  ": root/modl/mesh[0]: reference \"m\" is Integer32; it must be Integer64");
    EXPECT_EQ(problems[1].offset, file.property(blsh, "b"));
    EXPECT_EQ(problems[1].message, "reference \"b\" holds 2 values; it must hold 1");
    EXPECT_EQ(problems[2].offset, file.payload(blsh, "b") + 8);
}

// The problems must come sorted by offset, not in the order the edits were made. The reserved
// field at 12 comes first, then the earlier string, then the mesh reference, then the extra byte
// at the old end of the file.
TEST(NexaCheck, CollectsEveryProblemInFileOrder) {
    using namespace model;
    const EncodedNexa original = encode_nexa({model_tree()});
    Bytes b = original.bytes;
    put_u64(b, original.payload(mesh, "m"), 1);               // dangling
    b[original.payload(matl, "n")] = std::byte{0xFF};         // bad UTF-8, earlier in the file
    put_u32(b, 12, 1);                                        // reserved
    b.push_back(std::byte{0});                                // trailing
    const auto problems = check_nexa(b);
    ASSERT_EQ(problems.size(), 4u) << describe(problems);
    EXPECT_EQ(problems[0].offset, 12u);
    EXPECT_EQ(problems[1].offset, original.payload(matl, "n"));
    EXPECT_EQ(problems[2].offset, original.payload(mesh, "m"));
    EXPECT_EQ(problems[3].offset, original.bytes.size());
}

// An unknown type code stops parsing inside the mesh. The check must skip to the next sibling by
// the mesh's declared node size and still find the fault in the blend shape.
TEST(NexaCheck, GoesOnBehindABrokenNodeByItsSize) {
    using namespace model;
    const EncodedNexa original = encode_nexa({model_tree()});
    Bytes b = original.bytes;
    put_u16(b, original.property(mesh, "ul"), 0x7171);     // the mesh cannot be followed
    b[original.payload(blsh, "n")] = std::byte{0xFF};      // a fault in the next sibling
    const auto problems = check_nexa(b);
    ASSERT_EQ(problems.size(), 2u) << describe(problems);
    EXPECT_EQ(problems[0].node_path, "root/modl/mesh[0]");
    EXPECT_EQ(problems[1].node_path, "root/modl/blsh[0]");
    EXPECT_EQ(problems[1].offset, original.payload(blsh, "n"));
}

// `levels` nodes, each the only child of the one before, with right sizes.
Bytes nested_file(std::size_t levels) {
    fixtures::ByteWriter w;
    // File header: magic, version 1, one root node, reserved 0.
    w.bytes("nexa").u32(1).u32(1).u32(0);
    for (std::size_t i = 0; i < levels; ++i)
        w.bytes("deep").u32(static_cast<std::uint32_t>(24 * (levels - i))).u64(i).u32(0).u32(i + 1 < levels ? 1 : 0);
    return w.take();
}

// 64 levels pass. The 65th node, at offset 16 + 64 × 24 = 1552, is the one reported. With 100000
// levels there is still a single report, so the check stops descending at the limit instead of
// going through the whole chain.
TEST(NexaCheck, LimitsTheNestingDepth) {
    EXPECT_TRUE(check_nexa(nested_file(64)).empty());
    for (const std::size_t levels : {65u, 100000u}) {
        const auto problems = check_nexa(nested_file(levels));
        ASSERT_EQ(problems.size(), 1u) << levels << "\n" << describe(problems);
        EXPECT_EQ(problems[0].offset, 16u + 64 * 24) << levels;
        EXPECT_EQ(problems[0].message, "nodes are nested deeper than 64 levels");
        // Each "deep[0]/" segment is 8 characters. 65 segments minus the final slash give 519.
        EXPECT_EQ(problems[0].node_path.size(), 65 * std::string("deep[0]/").size() - 1);
    }
}

}  // namespace
}  // namespace torvex::dump_tests
