// Real converter output spoiled in one place, checked by the nexa-dump program: each
// kind of damage gives exit status 1 and exactly one line naming the file, the byte
// offset, the node path and the fault. The places are found by parsing the intact file.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "converted_samples.hpp"
#include "child_process.hpp"
#include "temp_folder.hpp"
#include "kadrun/nexa_check.hpp"

namespace torvex::dump_tests {
namespace {

using namespace kadrun::nexa_check;

using torvex::testing::TempFolder;

using Bytes = std::vector<std::byte>;

// The first node down `identifiers` from the root, each step the first child of that kind.
const NexaNodeView& node_at(const NexaFileView& file, const std::vector<std::string_view>& identifiers) {
    // The walk starts at the first root, and at(0) throws std::out_of_range when the file has
    // none. Children are matched on identifier alone, so among several children of one kind the
    // first in file order is taken.
    const NexaNodeView* node = &file.roots.at(0);
    for (const auto identifier : identifiers) {
        const NexaNodeView* next = nullptr;
        for (const auto& child : node->children)
            if (child.identifier_text() == identifier) {
                next = &child;
                break;
            }
        // The test body does not catch this, so GoogleTest reports the whole test as failed and
        // names the missing node.
        if (next == nullptr) throw std::runtime_error("no node " + std::string(identifier));
        node = next;
    }
    return *node;
}

// Only this node's own properties are searched, never its children. When two share a name, the
// first one wins.
const NexaPropertyView& property_of(const NexaNodeView& node, std::string_view name) {
    for (const auto& property : node.properties)
        if (property.name == name) return property;
    throw std::runtime_error("no property " + std::string(name));
}

// Copies the value's bytes in host order to byte `at` of b. The caller keeps `at + sizeof v`
// within b.size().
void put_u16(Bytes& b, std::uint64_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
void put_u32(Bytes& b, std::uint64_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
void put_u64(Bytes& b, std::uint64_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, sizeof v); }
// Keeps the first `length` bytes. `length` must not exceed b.size().
Bytes cut(const Bytes& b, std::uint64_t length) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(length)); }

// One damaged copy of the file, plus the offset, node path and message that nexa-dump must print
// for it.
struct Damage {
    std::string name;
    Bytes bytes;
    std::uint64_t offset;
    std::string node_path;
    std::string message;
};

// All offsets come from parsing the intact file, so the cases follow the converter's real layout.
// Each case starts again from a fresh copy of `intact`, so every file holds exactly one fault.
std::vector<Damage> model_damages(const Bytes& intact, const NexaFileView& file) {
    const NexaNodeView& mesh = node_at(file, {"modl", "mesh"});
    const NexaNodeView& texture = node_at(file, {"modl", "matl", "file"});
    const NexaNodeView& shape = node_at(file, {"modl", "blsh"});
    const NexaPropertyView& positions = property_of(mesh, "vp");
    const NexaPropertyView& layers = property_of(mesh, "ul");
    const NexaPropertyView& material = property_of(mesh, "m");
    const NexaPropertyView& base = property_of(shape, "b");
    const NexaPropertyView& texture_path = property_of(texture, "p");
    const std::uint32_t mesh_size = mesh.declared_size;
    const std::string sizes_text = " does not match the " + std::to_string(mesh_size) +
                                   " bytes of its header, properties and children";
    std::vector<Damage> damages;

    Bytes b = intact;
    // A node header is the 4-byte identifier, then the u32 size at +4, the u64 hash, and the
    // property and child counts (24 bytes in all). The report points at the size field, not at the
    // node start.
    put_u32(b, mesh.offset + 4, mesh_size + 1);
    damages.push_back({"node size one too large", b, mesh.offset + 4, "root/modl/mesh[0]",
                       "the node size " + std::to_string(mesh_size + 1) + sizes_text});
    b = intact;
    // Subtracting 12 makes the declared size shorter than the node's contents. For example, a
    // 400-byte mesh would claim 388.
    put_u32(b, mesh.offset + 4, mesh_size - 12);
    damages.push_back({"node size too small", b, mesh.offset + 4, "root/modl/mesh[0]",
                       "the node size " + std::to_string(mesh_size - 12) + sizes_text});

    // A Vector3 takes 12 bytes, so for a count of n the message asks for 12*n bytes while only 5
    // are left. The offset reported is the payload start, not the cut point.
    damages.push_back({"cut inside the vertex positions", cut(intact, positions.payload_offset + 5),
                       positions.payload_offset, "root/modl/mesh[0]",
                       "property \"vp\": " + std::to_string(positions.count) + " Vector3 values need " +
                           std::to_string(12 * positions.count) + " bytes, only 5 remain in the file"});
    // The cut lands 10 bytes into the blsh header, so the child cannot be read at all. The fault
    // is therefore charged to the parent path root/modl at the child's offset.
    damages.push_back({"cut inside a node header", cut(intact, shape.offset + 10), shape.offset, "root/modl",
                       "a node header needs 24 bytes, only 10 remain in the file"});

    b = intact;
    // The type code is the first u16 of a property. 'x' | 'x' << 8 is 0x7878, and the message
    // prints it both in hex and as the two characters.
    put_u16(b, layers.offset, 'x' | 'x' << 8);
    damages.push_back({"unknown type code", b, layers.offset, "root/modl/mesh[0]",
                       "unknown property type code 0x7878 (\"xx\")"});

    b = intact;
    // Overwrites the u64 reference payload. The message expects the hash printed as 16 hex digits,
    // and it relies on no node in the sample having the hash 0x1234.
    put_u64(b, material.payload_offset, 0x1234);
    damages.push_back({"dangling mesh material", b, material.payload_offset, "root/modl/mesh[0]",
                       "reference \"m\" names the hash 0x0000000000001234, which no node in the file has"});
    b = intact;
    // An offset of 1000 from a real hash is assumed to match no node. nexa_hash_text formats it
    // exactly as nexa-dump does.
    put_u64(b, base.payload_offset, mesh.hash + 1000);
    damages.push_back({"dangling blend shape base", b, base.payload_offset, "root/modl/blsh[0]",
                       "reference \"b\" names the hash " + nexa_hash_text(mesh.hash + 1000) +
                           ", which no node in the file has"});

    // Three bytes into the path leaves the string with no zero byte. The message numbers values
    // from 0.
    damages.push_back({"string without its terminator", cut(intact, texture_path.payload_offset + 3),
                       texture_path.payload_offset, "root/modl/matl[0]/file[0]",
                       "property \"p\": String value 0 has no terminating zero byte before the end of the file"});
    return damages;
}

// On a read failure this records a non-fatal failure and returns an empty vector, which the parse
// step then rejects.
Bytes read_bytes(const std::filesystem::path& path) {
    auto bytes = read_file_bytes(path.string());
    EXPECT_TRUE(bytes) << bytes.error().message;
    return bytes ? std::move(bytes).value() : Bytes{};
}

// The temporary stream is flushed and closed at the end of this statement, before nexa-dump reads
// the file.
void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(ConvertedExamples, EachKindOfDamageIsNamedWhereItIs) {
    // environment_value yields an empty string when the variable is unset, which this assertion
    // catches.
    const std::string nexa_dump = environment_value("NEXA_DUMP_BINARY");
    ASSERT_FALSE(nexa_dump.empty());
    TempFolder scratch;
    ASSERT_FALSE(scratch.path().empty());
    const auto samples = convert_samples(TORVEX_EXAMPLES_DIR, scratch.path());
    const ConvertedSample* model = nullptr;
    for (const auto& sample : samples)
        if (sample.source.filename() == "crate.formeld") model = &sample;
    ASSERT_NE(model, nullptr) << "the crate sample is missing";

    const Bytes intact = read_bytes(model->output);
    // The parsed view supplies the offsets. check_nexa must find nothing here, so every report
    // below can only come from the damage.
    const auto file = parse_nexa(intact, "crate.nexa");
    ASSERT_TRUE(file) << file.error().message;
    ASSERT_TRUE(check_nexa(intact).empty());

    for (const Damage& damage : model_damages(intact, *file)) {
        // Each case overwrites the same file. Its path is part of the expected message.
        const std::string path = scratch.file("damaged.nexa");
        write_bytes(path, damage.bytes);
        // In --check mode the report is a single stderr line without a "nexa-dump: " prefix, and
        // stdout stays empty.
        const auto result = testing::run_program(nexa_dump, {"--check", path});
        EXPECT_EQ(result.exit_status, 1) << damage.name;
        EXPECT_EQ(result.out, "") << damage.name;
        EXPECT_EQ(result.err, path + ": offset " + std::to_string(damage.offset) + ": " + damage.node_path + ": " +
                                  damage.message + "\n")
            << damage.name;
    }
}

}  // namespace
}  // namespace torvex::dump_tests
