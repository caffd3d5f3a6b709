#pragma once
// kadrun-nexa-check: reads Nexa files back, bounds-checked, to show them and to verify them.
//
// The reader is written apart from the Nexa writer and keeps its own table of type
// codes, so that a mistake in the writer cannot hide itself in the check. A parsed
// tree refers into the caller's bytes: keep them alive as long as the tree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kadrun/result.hpp"

namespace kadrun::nexa_check {

// The ten property kinds of the format.
enum class NexaKind : std::uint8_t {
    Byte,
    Short,
    Integer32,
    Integer64,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
};

// The kind stored under a two-byte type code, or nothing for a code outside the set.
std::optional<NexaKind> nexa_kind_from_code(std::uint16_t code) noexcept;
std::uint16_t nexa_kind_code(NexaKind kind) noexcept;
std::string_view nexa_kind_name(NexaKind kind) noexcept;
// Bytes that one value takes in a file; 0 for String, whose values end at a zero byte.
std::size_t nexa_kind_width(NexaKind kind) noexcept;
// Floats per value: 1 for Float, 2 to 4 for the vectors, 0 for the other kinds.
std::size_t nexa_kind_components(NexaKind kind) noexcept;

// An identifier or other raw bytes as text: printable ASCII as it is, every other
// byte as \xNN.
std::string nexa_printable(std::string_view bytes);

// A hash as "0x" and sixteen lower-case hex digits.
std::string nexa_hash_text(std::uint64_t hash);

struct NexaPropertyView {
    NexaKind kind = NexaKind::Byte;
    std::string_view name;  // the raw name bytes; valid UTF-8 only if the check says so
    std::uint32_t count = 0;
    std::uint64_t offset = 0;          // of the 8-byte property header
    std::uint64_t payload_offset = 0;  // of the first value
    std::span<const std::byte> payload;  // all values, exactly as stored

    // Value i (i < count), zero-extended. Kind Byte, Short, Integer32 or Integer64.
    std::uint64_t integer_at(std::size_t i) const;
    // Component c of value i. Kind Float, Vector2, Vector3 or Vector4.
    float float_at(std::size_t i, std::size_t component = 0) const;
    // Value i. Kind Double.
    double double_at(std::size_t i) const;
    // Every value without its terminator, in order. Kind String.
    std::vector<std::string_view> strings() const;
};

struct NexaNodeView {
    std::uint32_t identifier = 0;  // four bytes, the first character lowest
    std::uint64_t hash = 0;
    std::uint32_t declared_size = 0;  // the size field as stored, right or wrong
    std::uint64_t offset = 0;         // of the 24-byte node header
    std::vector<NexaPropertyView> properties;
    std::vector<NexaNodeView> children;

    // The four identifier characters in file order, e.g. "root".
    std::string identifier_text() const;
};

struct NexaFileView {
    std::uint32_t version = 0;
    std::uint32_t root_count = 0;
    std::uint32_t reserved = 0;
    std::vector<NexaNodeView> roots;
};

// One fault found in a file.
struct NexaProblem {
    std::uint64_t offset = 0;  // of the field or value at fault
    std::string node_path;     // e.g. "root/modl/mesh[0]"; empty for the header and the end
    std::string message;
};

// "FILE: offset N: PATH: MESSAGE", the path left out when there is none.
std::string format_nexa_problem(std::string_view file, const NexaProblem& problem);

// The tree of a file whose structure can be followed: a right magic and version, every
// node, property and value inside the file, known type codes, terminated strings, at
// most 64 levels of nodes. Other faults (sizes, UTF-8, references, trailing bytes) are
// left to `check_nexa`. The error names `file`, the offset and the node path.
kadrun::Result<NexaFileView> parse_nexa(std::span<const std::byte> bytes, std::string_view file);

// Every fault of a file, in file order; empty when the file is valid. After a fault
// that breaks the structure the walk goes on behind the broken node when its size
// field allows it; references are checked only when the whole tree could be read.
std::vector<NexaProblem> check_nexa(std::span<const std::byte> bytes);

// The whole content of a file.
kadrun::Result<std::vector<std::byte>> read_file_bytes(const std::string& path);

}  // namespace kadrun::nexa_check
