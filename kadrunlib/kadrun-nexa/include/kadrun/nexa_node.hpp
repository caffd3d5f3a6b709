#pragma once
// The in-memory Nexa tree and its byte-exact writer.
//
// A tree keeps its parts in a few contiguous arrays that it owns: one array of node
// records, one of property records, and a growing byte arena for names and values, which
// are held in file layout. `NexaNode` and `NexaProperty` are small handles into them, so
// a node or a property costs a few dozen bytes and no heap allocation of its own.
//
// Values that several properties carry (a name over many nodes, the frame numbers of a
// curve's components) can be held once: a property may take another's values, or values
// that another structure already keeps in file layout, without copying them. The writer
// writes them in every place.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "kadrun/check.hpp"
#include "kadrun/math.hpp"
#include "kadrun/result.hpp"
#include "kadrun/shared_text.hpp"
#include "kadrun/value_iterator.hpp"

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

class NexaNode;
class NexaProperty;

namespace nexa_detail {
class TreeStorage;

// How a range of a node's parts steps through the tree's records: the handle at a
// position, and the position after it.
struct ChildSteps {
    static NexaNode at(TreeStorage* tree, std::uint32_t position) noexcept;
    static std::uint32_t next(const TreeStorage* tree, std::uint32_t position) noexcept;
};
struct PropertySteps {
    static NexaProperty at(TreeStorage* tree, std::uint32_t position) noexcept;
    static std::uint32_t next(const TreeStorage* tree, std::uint32_t position) noexcept;
};

// The parts of one node in the order in which they were added: a forward range from
// `first` up to `end`. Indexing walks it, for inspecting small trees.
template <class Handle, class Steps>
class PartRange {
public:
    class iterator : public ValueIterator<iterator, Handle> {
    public:
        iterator() = default;
        Handle operator*() const noexcept { return Steps::at(tree_, position_); }
        using ValueIterator<iterator, Handle>::operator++;
        iterator& operator++() noexcept {
            position_ = Steps::next(tree_, position_);
            return *this;
        }
        friend bool operator==(const iterator& left, const iterator& right) noexcept {
            return left.position_ == right.position_;
        }

    private:
        friend class PartRange;
        iterator(TreeStorage* tree, std::uint32_t position) noexcept : tree_(tree), position_(position) {}
        TreeStorage* tree_ = nullptr;
        std::uint32_t position_ = UINT32_MAX;
    };

    PartRange(TreeStorage* tree, std::uint32_t first, std::uint32_t end) noexcept
        : tree_(tree), first_(first), end_(end) {}

    iterator begin() const noexcept { return iterator(tree_, first_); }
    iterator end() const noexcept { return iterator(tree_, end_); }
    bool empty() const noexcept { return first_ == end_; }
    std::size_t size() const noexcept {
        std::size_t count = 0;
        for (auto it = begin(); it != end(); ++it) ++count;
        return count;
    }
    Handle operator[](std::size_t position) const {
        auto it = begin();
        for (; position > 0 && it != end(); --position) ++it;
        KADRUN_CHECK(it != end(), "Nexa node part index out of range");
        return *it;
    }

private:
    TreeStorage* tree_;
    std::uint32_t first_;
    std::uint32_t end_;
};

}  // namespace nexa_detail

// The children of a node in creation order.
using NexaNodeRange = nexa_detail::PartRange<NexaNode, nexa_detail::ChildSteps>;
// The properties of a node in the order in which they were added.
using NexaPropertyRange = nexa_detail::PartRange<NexaProperty, nexa_detail::PropertySteps>;

// One property of a node: a handle, valid as long as its tree.
class NexaProperty {
public:
    NexaPropertyType type() const noexcept;
    // Stored lower-cased.
    std::string_view name() const noexcept;
    // Number of values pushed.
    std::uint64_t size() const noexcept;
    // The values exactly as the file holds them (String values each end with a zero byte).
    std::span<const std::byte> payload() const noexcept;

    // Room for `values` more values of a fixed-size kind (for strings: bytes).
    void reserve(std::size_t values) const;

    // Each appends one value; the property must be of the named kind.
    void push_byte(std::uint8_t value) const;
    void push_short(std::uint16_t value) const;
    void push_integer32(std::uint32_t value) const;
    void push_integer64(std::uint64_t value) const;
    void push_float(float value) const;
    void push_double(double value) const;
    void push_string(std::string_view value) const;
    // As push_string; when the property is empty, a long text is held through `value`
    // rather than copied.
    void push_shared_string(const SharedText& value) const;
    void push_vector2(Vector2 value) const;
    void push_vector3(Vector3 value) const;
    void push_vector4(Vector4 value) const;

    // Appends `values` values of this fixed-size kind and returns their bytes, not yet
    // initialised, for the caller to fill in full in file layout before anything else is
    // added to the tree. Not for String properties.
    std::span<std::byte> append_values(std::size_t values) const;

    // Gives this property, which must be empty and of the same kind, the values of
    // `source` without copying them. A later push to either copies first, so the two
    // never affect each other.
    void share_values(NexaProperty source) const;

    // Gives this property, which must be empty, `count` values that another structure
    // already holds in this kind's file layout (a curve's column of floats, a name with
    // its terminating zero), without copying them; `owner` keeps them alive as long as
    // the tree (a null owner: the values are static). A later push copies them first.
    // Values of at most `smallest_held_values` bytes are copied instead, unless the tree
    // holds `owner` already for the values it was given last: a copy costs less than
    // holding their owner.
    template <class Owner>
    void share_values(std::span<const std::byte> values, std::uint64_t count,
                      const std::shared_ptr<Owner>& owner) const {
        if (values.size() <= smallest_held_values && !holds_last_owner(owner))
            copy_values(values, count);
        else
            hold_values(values, count, owner);
    }
    static constexpr std::size_t smallest_held_values = 64;

    // As share_values, but holds values of any size: for an owner of many small values
    // (the columns of a small mesh, the keys of many curves carved from one block), which
    // costs less to hold once than to copy.
    template <class Owner>
    void hold_values(std::span<const std::byte> values, std::uint64_t count,
                     const std::shared_ptr<Owner>& owner) const {
        if (!holds_last_owner(owner)) keep_alive(std::shared_ptr<const void>(owner));
        refer_to(values, count);
    }

    friend bool operator==(const NexaProperty&, const NexaProperty&) = default;

private:
    friend class NexaNode;
    friend class nexa_detail::TreeStorage;
    friend struct nexa_detail::PropertySteps;
    void copy_values(std::span<const std::byte> values, std::uint64_t count) const;
    // Whether `owner` points at nothing (static values) or shares ownership with the
    // owner that the tree took on last: pointers into one block (the keys of many curves,
    // the columns of many meshes) all keep the whole block alive.
    template <class Owner>
    bool holds_last_owner(const std::shared_ptr<Owner>& owner) const noexcept {
        if (owner.get() == nullptr) return true;
        const std::shared_ptr<const void>* last = last_owner();
        return last != nullptr && !last->owner_before(owner) && !owner.owner_before(*last);
    }
    const std::shared_ptr<const void>* last_owner() const noexcept;
    void keep_alive(std::shared_ptr<const void> owner) const;
    void refer_to(std::span<const std::byte> values, std::uint64_t count) const;
    NexaProperty(nexa_detail::TreeStorage* tree, std::uint32_t index) noexcept : tree_(tree), index_(index) {}

    nexa_detail::TreeStorage* tree_;
    std::uint32_t index_;
};

// How many records a tree will hold, when its builder knows: reserving them at once
// saves growing the arrays step by step, and the memory is mapped in ahead, so a count
// far above what is used costs memory.
struct NexaTreeCapacity {
    std::size_t nodes = 0;
    std::size_t properties = 0;
    std::size_t property_uses = 0;  // properties added to nodes, counting each shared one per node
};

class BufferedFileWriter;

// One node of a tree: a handle. The root handle made by `NexaNode::root` owns the tree
// (copies of it share it); every other handle is valid as long as the tree.
class NexaNode {
public:
    // The eight little-endian bytes "KDRNFALX".
    static constexpr std::uint64_t root_hash = 0x584C41464E52444BULL;

    // A new tree: identifier "root", hash `root_hash`. Hashes follow the order in which
    // nodes are created anywhere in the tree: the first child gets root_hash + 1.
    static NexaNode root(const NexaTreeCapacity& capacity = {});

    // Appends a child with the next hash of the tree.
    NexaNode create_child(std::uint32_t identifier) const;
    // As create_child, the child carrying `carried` (properties of this tree) in order, as
    // if each were given to add_property: for the many nodes that begin alike.
    NexaNode create_child(std::uint32_t identifier, std::span<const NexaProperty> carried) const;
    // As create_child with `carried`, the child then ending in a new property of the kind
    // and name of `like` (a property of this tree) that holds `values` as hold_values
    // does: for the many nodes that begin alike and end in values of their own.
    template <class Owner>
    NexaNode create_child(std::uint32_t identifier, std::span<const NexaProperty> carried, NexaProperty like,
                          std::span<const std::byte> values, std::uint64_t count,
                          const std::shared_ptr<Owner>& owner) const {
        if (!like.holds_last_owner(owner)) like.keep_alive(std::shared_ptr<const void>(owner));
        return create_child_holding(identifier, carried, like, values, count);
    }
    // Appends a property; the name is stored lower-cased (full Unicode mapping).
    NexaProperty create_property(NexaPropertyType type, std::string_view name) const;
    // Appends to this node a property that another node (or this one) already carries:
    // its name, kind and values are written again here. Pushes to it show in both.
    void add_property(NexaProperty property) const;

    std::uint64_t hash() const noexcept { return root_hash + index_; }
    std::uint32_t identifier() const noexcept;
    NexaPropertyRange properties() const noexcept;
    NexaNodeRange children() const noexcept;

    // Bytes of this node with its properties and descendants, without the 32-bit limit.
    std::uint64_t byte_size() const noexcept;
    // Bytes that the whole tree holds in its own records and arena; values that it
    // shares with other structures are not counted.
    std::size_t tree_bytes() const noexcept;
    // The node size field: `byte_size`, which must fit in 32 bits (the writer refuses
    // trees where it does not before writing anything).
    std::uint32_t length() const;

    friend bool operator==(const NexaNode& left, const NexaNode& right) noexcept {
        return left.tree_ == right.tree_ && left.index_ == right.index_;
    }

private:
    friend class nexa_detail::TreeStorage;
    friend struct nexa_detail::ChildSteps;
    NexaNode(nexa_detail::TreeStorage* tree, std::uint32_t index) noexcept : tree_(tree), index_(index) {}
    NexaNode create_child_holding(std::uint32_t identifier, std::span<const NexaProperty> carried, NexaProperty like,
                                  std::span<const std::byte> values, std::uint64_t count) const;

    nexa_detail::TreeStorage* tree_;
    std::uint32_t index_;
    std::shared_ptr<nexa_detail::TreeStorage> owner_;  // set on the root handle only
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

    // A piece smaller than `capacity` that fits the free room goes to the buffer.
    // Otherwise the buffer is flushed, and then a piece of `capacity` bytes or more goes
    // straight to the file (continued after short writes, repeated on EINTR) while a
    // smaller one is buffered.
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
// no partial file behind. Trees that do not fit the format (see `measure_nexa_file`)
// are refused before any file is created.
Result<void> write_nexa_file(std::string_view path, std::span<const NexaNode> roots);

// The size in bytes of the file write_nexa_file would write for `roots` (the 16-byte
// header and every tree), measured in one pass over the trees without writing anything.
// Trees that do not fit the format's 32-bit sizes and counts or 16-bit name lengths give
// the same LimitExceeded error as write_nexa_file (which adds the file's name), naming
// the deepest node or the property that does not fit.
Result<std::uint64_t> measure_nexa_file(std::span<const NexaNode> roots);

// The source path with the extension of its last component replaced by "nexa".
std::string nexa_output_path(std::string_view source_path);

}  // namespace kadrun
