#pragma once
// The in-memory Nexa tree and its byte-exact writer.
//
// A property keeps its values packed in file layout (one byte array per property), so a
// mesh of a million vertices costs a few large arrays, not a heap object per value.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "kadrun/math.hpp"
#include "kadrun/uninitialised_allocator.hpp"
#include "kadrun/result.hpp"

namespace kadrun {

// The ten property kinds. Stored little-endian, the code's two bytes are the ASCII
// characters of the file ('b', 0 for Byte; '3', 'v' for Vector3).
enum class NexaPropertyType : std::uint16_t {
    Byte = 0x0062,
    Short = 0x0068,
    Integer32 = 0x0069,
    Integer64 = 0x006C,
    Float = 0x0066,
    Double = 0x0064,  // no export writes it; kept so that the writer covers the format
    String = 0x0073,
    Vector2 = 0x7632,
    Vector3 = 0x7633,
    Vector4 = 0x7634,
};

// Bytes that one value of `type` takes in a file; 0 for String, whose values vary.
constexpr std::size_t nexa_element_size(NexaPropertyType type) noexcept {
    switch (type) {
        case NexaPropertyType::Byte: return 1;
        case NexaPropertyType::Short: return 2;
        case NexaPropertyType::Integer32:
        case NexaPropertyType::Float: return 4;
        case NexaPropertyType::Integer64:
        case NexaPropertyType::Double:
        case NexaPropertyType::Vector2: return 8;
        case NexaPropertyType::Vector3: return 12;
        case NexaPropertyType::Vector4: return 16;
        case NexaPropertyType::String: return 0;
    }
    return 0;
}

// Four ASCII characters packed little-endian: "root" is written as 'r', 'o', 'o', 't'.
consteval std::uint32_t nexa_identifier(const char (&text)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// One value of any kind, for code that chooses the kind at run time. A String value
// refers to its text; `NexaProperty::push` copies it.
class NexaPropertyValue {
public:
    static NexaPropertyValue of_byte(std::uint8_t value) noexcept;
    static NexaPropertyValue of_short(std::uint16_t value) noexcept;
    static NexaPropertyValue of_integer32(std::uint32_t value) noexcept;
    static NexaPropertyValue of_integer64(std::uint64_t value) noexcept;
    static NexaPropertyValue of_float(float value) noexcept;
    static NexaPropertyValue of_double(double value) noexcept;
    static NexaPropertyValue of_string(std::string_view value) noexcept;
    static NexaPropertyValue of_vector2(Vector2 value) noexcept;
    static NexaPropertyValue of_vector3(Vector3 value) noexcept;
    static NexaPropertyValue of_vector4(Vector4 value) noexcept;

    NexaPropertyType type() const noexcept { return type_; }
    // The value's bytes in the file; for a String its text without the terminator.
    std::span<const std::byte> bytes() const noexcept;

private:
    NexaPropertyType type_ = NexaPropertyType::Byte;
    std::byte fixed_[16] = {};
    std::size_t fixed_size_ = 0;
    std::string_view text_;
};

// The values of one property in file layout.
using NexaPayload = std::vector<std::byte, UninitialisedAllocator<std::byte>>;

class NexaProperty {
public:
    NexaProperty(NexaPropertyType type, std::string name);

    NexaPropertyType type() const noexcept { return type_; }
    const std::string& name() const noexcept { return name_; }
    // Number of values pushed.
    std::uint64_t size() const noexcept { return count_; }
    // The values exactly as the file holds them (String values each end with a zero byte).
    std::span<const std::byte> payload() const noexcept {
        if (held_by_) return held_values_;
        return payload_ ? std::span<const std::byte>(*payload_) : std::span<const std::byte>();
    }

    // Room for `values` more values of a fixed-size kind (a hint for strings: bytes).
    void reserve(std::size_t values);

    // Appends one value; a value of another kind than the property's is a fault of the caller.
    void push(const NexaPropertyValue& value);

    // Typed forms of `push` for the exports' loops; each checks the property's kind.
    void push_byte(std::uint8_t value);
    void push_short(std::uint16_t value);
    void push_integer32(std::uint32_t value);
    void push_integer64(std::uint64_t value);
    void push_float(float value);
    void push_double(double value);
    void push_string(std::string_view value);
    void push_vector2(Vector2 value);
    void push_vector3(Vector3 value);
    void push_vector4(Vector4 value);

    // Appends `values` values of this fixed-size kind and returns their bytes, not yet
    // initialised, for the caller to fill in full in file layout. Not for String
    // properties.
    std::span<std::byte> append_values(std::size_t values);

    // Gives this property, which must be empty and of the same kind, the values of
    // `source` without copying them: equal columns of several nodes (the frame numbers
    // of a curve's components) are held once. A later change to either property copies
    // the values first, so the two never affect each other.
    void share_values(const NexaProperty& source);

    // Gives this property, which must be empty, values that another structure already
    // holds in this kind's file layout (a curve's column of floats), without copying
    // them; `owner` keeps them alive. A later change to this property copies them first.
    void share_values(std::span<const std::byte> values, std::shared_ptr<const void> owner);

private:
    // The payload, copied first if another property shares it or it is held elsewhere.
    NexaPayload& own_payload();

    NexaPropertyType type_;
    std::string name_;
    std::uint64_t count_ = 0;
    std::shared_ptr<NexaPayload> payload_;  // shared only through share_values
    // Values held elsewhere, when `held_by_` is set; `payload_` is then unused.
    std::span<const std::byte> held_values_;
    std::shared_ptr<const void> held_by_;
};

// The tree-wide source of node hashes: the next child created anywhere in the tree
// takes the current value. Wraps at 2^64.
struct NexaHashCounter {
    std::atomic<std::uint64_t> next;
};

class BufferedFileWriter;

class NexaNode {
public:
    // The eight little-endian bytes "KDRNFALX".
    static constexpr std::uint64_t root_hash = 0x584C41464E52444BULL;

    // A new tree: identifier "root", hash `root_hash`, a fresh counter at root_hash + 1.
    static NexaNode root();

    // The reference stays valid until the next child is created under this node.
    NexaNode& create_child(std::uint32_t identifier);
    // Stores the name lower-cased (full Unicode mapping). The reference stays valid until
    // the next property is created on this node.
    NexaProperty& create_property(NexaPropertyType type, std::string_view name);

    std::uint64_t hash() const noexcept { return hash_; }
    std::uint32_t identifier() const noexcept { return identifier_; }
    std::span<const NexaProperty> properties() const noexcept { return properties_; }
    std::span<const NexaNode> children() const noexcept { return children_; }

    // Bytes of this node with its properties and descendants, without the 32-bit limit.
    std::uint64_t byte_size() const noexcept;
    // The node size field: `byte_size`, which must fit in 32 bits (the writer refuses
    // trees where it does not before writing anything).
    std::uint32_t length() const;

    // Serialises the node and its subtree; returns the first I/O error.
    Result<void> write(BufferedFileWriter& writer) const;

private:
    NexaNode(std::uint32_t identifier, std::uint64_t hash, std::shared_ptr<NexaHashCounter> counter);

    std::uint32_t identifier_;
    std::uint64_t hash_;
    std::vector<NexaProperty> properties_;
    std::vector<NexaNode> children_;
    std::shared_ptr<NexaHashCounter> counter_;
};

// An output file behind an 8192-byte buffer. Owns the descriptor.
class BufferedFileWriter {
public:
    static constexpr std::size_t capacity = 8192;

    // The call that hands bytes to the system, write(2) unless a test needs one that
    // writes short, is interrupted, writes nothing or fails on cue.
    using WriteCall = ssize_t (*)(int descriptor, const void* bytes, std::size_t size);

    explicit BufferedFileWriter(int descriptor, WriteCall write_call = nullptr);
    BufferedFileWriter(const BufferedFileWriter&) = delete;
    BufferedFileWriter& operator=(const BufferedFileWriter&) = delete;
    ~BufferedFileWriter();  // closes a descriptor that `close` has not, ignoring errors

    // A piece that fits the free room goes to the buffer. Otherwise the buffer is
    // flushed, and then a piece of `capacity` bytes or more goes straight to the file
    // (continued after short writes, repeated on EINTR) while a smaller one is buffered.
    Result<void> write_all(std::span<const std::byte> bytes);
    Result<void> flush();
    // Flushes, releases the buffer and closes the descriptor; reports either failure.
    Result<void> close();

private:
    Result<void> write_loop(std::span<const std::byte> bytes, std::size_t& written,
                            const char* zero_write_message) const;

    int descriptor_;
    WriteCall write_call_;
    std::unique_ptr<std::byte[]> buffer_;
    std::size_t held_ = 0;
};

// Writes the file header and the roots. The file appears at `path` only when every byte
// has been written and the file closed: it is written to a new temporary file in the
// same folder and renamed over `path`, so a failure leaves an existing file untouched and
// no partial file behind. Trees that do not fit the format's 32-bit sizes and counts or
// 16-bit name lengths are refused before anything is written.
Result<void> write_nexa_file(std::string_view path, std::span<const NexaNode> roots);

// The size in bytes of the file write_nexa_file would write for `roots` (the 16-byte
// header and every tree), without writing anything. Trees that do not fit the format
// give the same LimitExceeded error as write_nexa_file, which adds the file's name.
Result<std::uint64_t> measure_nexa_file(std::span<const NexaNode> roots);

// The source path with the extension of its last component replaced by "nexa".
std::string nexa_output_path(std::string_view source_path);

}  // namespace kadrun
