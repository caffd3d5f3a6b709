#pragma once
// What a Nexa tree holds: node records in creation order (a node's index is its hash
// less the root hash), property records, the lists that attach properties to nodes, the
// interned property names and the byte arena of names and values.
//
// Children are linked in a ring through the node records: a node keeps its last child,
// whose link, marked as the last, leads back to the first. A node's properties are a run of
// 4-byte property indices in one shared array, so the property records themselves can
// be carried by several nodes. Creating a child or a property appends to arrays and
// never allocates on its own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "byte_arena.hpp"
#include "kadrun/check.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/uninitialised_allocator.hpp"

namespace kadrun::nexa_detail {

inline constexpr std::uint32_t none = UINT32_MAX;
// Marks the link of a node's last child, which leads back to its first; node indices
// stay below it.
inline constexpr std::uint32_t last_sibling = 0x8000'0000;

// 20 bytes: a tree of small nodes holds close to a million of them.
struct NodeRecord {
    std::uint32_t identifier;
    std::uint32_t last_child = none;
    std::uint32_t next_sibling = none;  // see `last_sibling`; none for a root
    std::uint32_t first_use = 0;        // the node's run of `uses`
    std::uint32_t use_count = 0;
};

// 24 bytes: a tree of small nodes holds close to a million of them.
struct PropertyRecord {
    const std::byte* values = nullptr;  // in file layout
    // The values' bytes; with `large`, the index of their count in the tree's
    // `large_value_bytes` (no file can hold 4 GiB of values, but the tree still counts
    // them, so that the writer refuses them with their size).
    std::uint32_t stored_bytes = 0;
    std::uint32_t value_count = 0;  // stays at its maximum once `count_overflow` is set
    std::uint32_t name = 0;         // index into the names
    NexaPropertyType type;
    std::uint8_t flags = 0;

    static constexpr std::uint8_t shared = 1;          // values held elsewhere or by another property too
    static constexpr std::uint8_t count_overflow = 2;  // more values than 32 bits count
    static constexpr std::uint8_t large = 4;           // `stored_bytes` indexes `large_value_bytes`
    // Room is reserved after the values, for a property that grows among others; its
    // size is kept in the first 4 bytes of that room (a smaller room is given up).
    static constexpr std::uint8_t tagged_spare = 8;
    // Added to more than one node: the writer keeps its bytes, to copy them whole.
    static constexpr std::uint8_t carried = 16;
};
static_assert(sizeof(PropertyRecord) == 24);

struct Name {
    const char* data;
    std::uint32_t size;  // names longer than 32 bits can count are refused when created
    std::string_view view() const noexcept { return {data, size}; }
};

class TreeStorage {
public:
    std::vector<NodeRecord> nodes;
    std::vector<PropertyRecord> properties;
    // Property indices, a run per node; a property added to several nodes is in each run.
    // `none` marks room left after a run that was moved.
    std::vector<std::uint32_t> uses;
    std::vector<Name> names;
    ByteArena arena;
    // Keep alive values that the tree holds without copying them.
    std::vector<std::shared_ptr<const void>> owners;
    // The byte counts of properties of 4 GiB or more.
    std::vector<std::uint64_t> large_value_bytes;

    TreeStorage();

    std::uint32_t add_node(std::uint32_t identifier);
    void attach_child(std::uint32_t parent, std::uint32_t child);
    std::uint32_t first_child(std::uint32_t node) const noexcept {
        const std::uint32_t last = nodes[node].last_child;
        return last == none ? none : nodes[last].next_sibling & ~last_sibling;
    }
    // The child after `node` in its parent's list, or none after the last.
    std::uint32_t next_sibling(std::uint32_t node) const noexcept {
        const std::uint32_t next = nodes[node].next_sibling;
        return (next & last_sibling) != 0 ? none : next;
    }
    std::uint32_t add_property(NexaPropertyType type, std::string_view name);
    // A new property of the name and kind of property `like`, holding `values`, which
    // stay valid as long as the tree.
    std::uint32_t add_held_property(std::uint32_t like, std::span<const std::byte> values, std::uint64_t count);
    void attach_property(std::uint32_t node, std::uint32_t property);
    // Marks a property that a node carries besides the one it was made on.
    void mark_carried(std::uint32_t property) noexcept {
        // Most are marked already: their records are not written again.
        if (std::uint8_t& flags = properties[property].flags; (flags & PropertyRecord::carried) == 0)
            flags |= PropertyRecord::carried;
    }
    // Attaches `carried`, then property `last` unless it is none, to a node that has none
    // yet, as one run.
    void attach_first_properties(std::uint32_t node, std::span<const NexaProperty> carried, std::uint32_t last = none);
    // The property indices of a node, in the order in which they were added.
    std::span<const std::uint32_t> properties_of(std::uint32_t node) const noexcept {
        const NodeRecord& record = nodes[node];
        return std::span(uses).subspan(record.first_use, record.use_count);
    }
    std::uint32_t intern(std::string_view lower_case_name);

    // Room for `size` more bytes at the end of a property's values; the bytes are counted
    // as values at once and must then be written.
    std::byte* grow(PropertyRecord& property, std::size_t size);
    // Leaves `size` bytes of a property's own values unused at their end, as spare room.
    void give_back(PropertyRecord& property, std::size_t size) noexcept;
    void count_values(PropertyRecord& property, std::uint64_t count) noexcept;

    std::uint64_t value_bytes(const PropertyRecord& property) const noexcept {
        if (property.flags & PropertyRecord::large) [[unlikely]]
            return large_value_bytes[property.stored_bytes];
        return property.stored_bytes;
    }
    void set_value_bytes(PropertyRecord& property, std::uint64_t bytes) {
        if (bytes <= UINT32_MAX && (property.flags & PropertyRecord::large) == 0) [[likely]] {
            property.stored_bytes = static_cast<std::uint32_t>(bytes);
            return;
        }
        set_large_value_bytes(property, bytes);
    }
    // Bytes reserved after a property's own values.
    std::uint32_t spare(const PropertyRecord& property) const noexcept;

    // Bytes that one use of the property adds to its node: header, name and values.
    std::uint64_t property_bytes(const PropertyRecord& property) const noexcept {
        return 8 + names[property.name].size + value_bytes(property);
    }

    // Bytes held by the tree's own arrays and arena (values that it shares with other
    // structures are not counted).
    std::size_t bytes_held() const noexcept;

    static TreeStorage& of(const NexaNode& node) noexcept { return *node.tree_; }
    static std::uint32_t index_of(const NexaNode& node) noexcept { return node.index_; }
    static NexaNode node(TreeStorage& tree, std::uint32_t index) noexcept { return NexaNode(&tree, index); }
    static NexaProperty property(TreeStorage& tree, std::uint32_t index) noexcept {
        return NexaProperty(&tree, index);
    }

private:
    std::uint32_t find_or_add_name(std::string_view name);
    void set_large_value_bytes(PropertyRecord& property, std::uint64_t bytes);
    void set_spare(PropertyRecord& property, std::uint64_t spare) noexcept;

    std::vector<std::uint32_t> name_slots_;  // open addressing over `names`, none when empty
    // The names met last, by a cheap key: builders create the same few names again and
    // again (the key sets the exports use per node fall in distinct slots).
    std::array<std::uint32_t, 64> recent_names_;
};

// The steps that every node of a large tree takes, inline in its builders.

// The index that an array of `size` records gives its next record.
inline std::uint32_t checked_index(std::size_t size, const char* what) {
    KADRUN_CHECK(size < none, what);
    return static_cast<std::uint32_t>(size);
}

inline std::uint32_t TreeStorage::add_node(std::uint32_t identifier) {
    KADRUN_CHECK(nodes.size() < last_sibling, "Nexa tree has more nodes than it can index");
    const auto index = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(NodeRecord{.identifier = identifier});
    return index;
}

inline void TreeStorage::attach_child(std::uint32_t parent, std::uint32_t child) {
    NodeRecord& record = nodes[parent];
    if (record.last_child == none) {
        nodes[child].next_sibling = child | last_sibling;
    } else {
        NodeRecord& last = nodes[record.last_child];
        nodes[child].next_sibling = last.next_sibling;  // back to the first
        last.next_sibling = child;
    }
    record.last_child = child;
}

inline void TreeStorage::attach_first_properties(std::uint32_t node, std::span<const NexaProperty> carried, std::uint32_t last) {
    NodeRecord& record = nodes[node];
    const std::size_t count = carried.size() + (last != none ? 1 : 0);
    KADRUN_CHECK(record.use_count == 0, "Nexa node given its first properties twice");
    KADRUN_CHECK(count < none - uses.size(), "Nexa tree has more properties than it can index");
    record.first_use = static_cast<std::uint32_t>(uses.size());
    record.use_count = static_cast<std::uint32_t>(count);
    for (const NexaProperty& property : carried) {
        KADRUN_CHECK(property.tree_ == this, "Nexa property added to a node of another tree");
        mark_carried(property.index_);
        uses.push_back(property.index_);
    }
    if (last != none) uses.push_back(last);
}

inline std::uint32_t TreeStorage::add_held_property(std::uint32_t like, std::span<const std::byte> values, std::uint64_t count) {
    const std::uint32_t index = checked_index(properties.size(), "Nexa tree has more properties than it can index");
    const std::uint32_t name = properties[like].name;
    const NexaPropertyType type = properties[like].type;
    const std::size_t element = nexa_element_size(type);
    KADRUN_CHECK(element == 0 ? count <= values.size() : values.size() == count * element,
                 "shared values are not whole elements of the property's kind");
    // The record is made whole in place: filled field by field on the stack and then
    // copied, it would be read back before its parts were stored.
    if (values.size() <= UINT32_MAX && count <= UINT32_MAX) [[likely]] {
        properties.push_back(PropertyRecord{.values = values.data(),
                                            .stored_bytes = static_cast<std::uint32_t>(values.size()),
                                            .value_count = static_cast<std::uint32_t>(count),
                                            .name = name,
                                            .type = type,
                                            .flags = PropertyRecord::shared});
        return index;
    }
    properties.push_back(PropertyRecord{.values = values.data(), .name = name, .type = type, .flags = PropertyRecord::shared});
    set_value_bytes(properties.back(), values.size());
    count_values(properties.back(), count);
    return index;
}

// The size field of every node of the subtree below a node, and the child count of
// every node that has children, each in the order in which a depth-first walk meets them
// (the order of writing), filled by `measure`.
struct Measured {
    std::vector<std::uint32_t, UninitialisedAllocator<std::uint32_t>> sizes;
    std::vector<std::uint32_t> child_counts;
    std::uint64_t bytes = 0;  // the size of the subtree's top node, which may pass 32 bits
};

// Measures the subtree of `root` in one pass; with `check`, fails with a LimitExceeded
// error at the deepest node or property that does not fit the format.
Result<Measured> measure(const TreeStorage& tree, std::uint32_t root, bool check);

}  // namespace kadrun::nexa_detail
