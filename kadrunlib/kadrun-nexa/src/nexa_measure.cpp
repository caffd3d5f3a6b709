// Node sizes, computed once for a whole tree in one depth-first pass, and the format's
// limits checked on the way: a tree that cannot be written is refused before a file is
// created, in time proportional to the tree.

#include <string>

#include "kadrun/prefault.hpp"
#include "kadrun/utf8.hpp"
#include "nexa_limits.hpp"
#include "tree_storage.hpp"

namespace kadrun::nexa_detail {
namespace {

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) noexcept {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

Result<void> check_property(const TreeStorage& tree, std::uint32_t node, const PropertyRecord& property) {
    const Name name = tree.names[property.name];
    std::uint64_t count = property.value_count;
    if (property.flags & PropertyRecord::count_overflow) {
        const std::size_t element = nexa_element_size(property.type);
        if (element == 0)
            return make_error(ErrorKind::LimitExceeded,
                              "property \"" + to_lossy_utf8(name.view()) + "\" of Nexa node " +
                                  identifier_text(tree.nodes[node].identifier) + " has more than " + std::to_string(UINT32_MAX) +
                                  " values; the format counts at most " + std::to_string(UINT32_MAX));
        count = tree.value_bytes(property) / element;
    }
    return check_property_fits(tree.nodes[node].identifier, name.view(), name.size, count);
}

// The node's header and the properties it carries. Sets `fits` to false when a property
// may pass a limit (the common case, every limit far off, is decided without building a
// message); `check_properties` then finds the first one that does.
std::uint64_t own_bytes(const TreeStorage& tree, std::uint32_t node, bool& fits) noexcept {
    std::uint64_t bytes = 24;
    for (const std::uint32_t index : tree.properties_of(node)) {
        const PropertyRecord& property = tree.properties[index];
        fits &= tree.names[property.name].size <= UINT16_MAX && (property.flags & PropertyRecord::count_overflow) == 0;
        bytes = add_saturating(bytes, tree.property_bytes(property));
    }
    return bytes;
}

Result<void> check_properties(const TreeStorage& tree, std::uint32_t node) {
    for (const std::uint32_t index : tree.properties_of(node)) KADRUN_TRY(check_property(tree, node, tree.properties[index]));
    return success();
}

// Counts above 32 bits need a node size above them too, so only a node that does not fit
// its size field is looked at again.
Result<void> check_node(const TreeStorage& tree, std::uint32_t node, std::uint64_t size, std::uint64_t children) {
    return check_node_fits(tree.nodes[node].identifier, size, tree.nodes[node].use_count, children);
}

std::uint32_t count_field(std::uint64_t count) noexcept {
    return count > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(count);
}

}  // namespace

// The size field of a node: its size when it fits (always, once checked), else the
// largest field, only for a measure that does not check.
std::uint32_t size_field(std::uint64_t bytes) noexcept {
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(bytes);
}

Result<Measured> measure(const TreeStorage& tree, std::uint32_t root, bool check) {
    Measured measured;
    // A whole tree's sizes are all written: mapped in at once rather than by faults.
    if (root == 0) prepare_to_fill(measured.sizes, tree.nodes.size());
    // The nodes on the way down from `root`, each with the places of its size and child
    // count, and the bytes and children counted so far.
    struct Open {
        std::uint32_t node;
        std::size_t size_at;
        std::size_t count_at;
        std::uint64_t bytes;
        std::uint64_t children = 0;
    };
    std::vector<Open> path;
    bool fits = true;
    std::uint32_t next = root;
    for (;;) {
        std::uint64_t bytes = 0;
        if (next != none) {
            bytes = own_bytes(tree, next, fits);
            if (check && !fits) {
                KADRUN_TRY(check_properties(tree, next));
                fits = true;
            }
            if (const std::uint32_t first = tree.first_child(next); first != none) {
                path.push_back(Open{next, measured.sizes.size(), measured.child_counts.size(), bytes});
                // Both known once its children are.
                measured.sizes.push_back(0);
                measured.child_counts.push_back(0);
                next = first;
                continue;
            }
            if (check && bytes > UINT32_MAX) KADRUN_TRY(check_node(tree, next, bytes, 0));
            measured.sizes.push_back(size_field(bytes));
            next = tree.next_sibling(next);
        } else {
            // Every child of the node at the end of the path has been measured, so a node
            // that is too large is reported before its ancestors, which it makes too large.
            const Open done = path.back();
            path.pop_back();
            bytes = done.bytes;
            if (check && bytes > UINT32_MAX) KADRUN_TRY(check_node(tree, done.node, bytes, done.children));
            measured.sizes[done.size_at] = size_field(bytes);
            measured.child_counts[done.count_at] = count_field(done.children);
            next = tree.next_sibling(done.node);
        }
        if (path.empty()) {
            measured.bytes = bytes;
            return measured;
        }
        path.back().bytes = add_saturating(path.back().bytes, bytes);
        ++path.back().children;
    }
}

}  // namespace kadrun::nexa_detail
