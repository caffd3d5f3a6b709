/*
 * Checks the cross-references of a fully parsed tree in two passes over the roots and their
 * descendants. The first pass records where each node hash first occurs and reports every later
 * node that has the same hash. The second pass takes each property that the rules count as a
 * reference and checks its kind, its count and its targets. The whole index is built before any
 * lookup, so a reference to a node later in the file resolves. Problems are appended to the
 * caller's vector unsorted.
 */
#include "nexa_references.hpp"

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "node_path.hpp"

namespace kadrun::nexa_check::detail {
namespace {

// Where each hash first occurs (node offset).
using HashIndex = std::unordered_map<std::uint64_t, std::uint64_t>;

struct ReferenceRule {
    std::string_view identifier;
    std::array<std::string_view, 5> names;  // empty entries are unused
};

// The reference properties of the node schemas. A material's texture slots are
// references too; their names vary, so every Integer64 of a "matl" counts as one.
constexpr std::array<ReferenceRule, 4> rules{{
    {"mesh", {"m"}},
    {"blsh", {"b"}},
    {"ikhd", {"sb", "eb", "tb", "pv", "pb"}},
    {"cnst", {"cb", "tb"}},
}};

// An Integer64 of a "matl" node is always a reference, and no other kind on a "matl" is one, so a
// texture slot of the wrong kind goes unreported. Other nodes need a name equal to a non-empty
// entry of their rule, and an identifier without a rule has no references.
bool is_reference(std::string_view identifier, const NexaPropertyView& property) {
    if (identifier == "matl") return property.kind == NexaKind::Integer64;
    for (const auto& rule : rules) {
        if (rule.identifier != identifier) continue;
        for (const auto name : rule.names)
            if (!name.empty() && name == property.name) return true;
    }
    return false;
}

class ReferenceChecker {
public:
    explicit ReferenceChecker(std::vector<NexaProblem>& problems) : problems_(problems) {}

    void run(const NexaFileView& file) {
        SiblingNames names;
        for (const auto& root : file.roots) index_hashes(root, names.next_child_path("", root.identifier));
        // A fresh SiblingNames gives the second pass the same root paths as the first.
        SiblingNames again;
        for (const auto& root : file.roots) check_node(root, again.next_child_path("", root.identifier));
    }

private:
    void index_hashes(const NexaNodeView& node, const std::string& path) {
        const auto [first, inserted] = hashes_.try_emplace(node.hash, node.offset);
        // Only the first offset is kept, so a third node with the hash also points back at the
        // first one. Each duplicate is reported at its own hash field, eight bytes into its
        // header.
        if (!inserted)
            problems_.push_back({node.offset + 8, path,
                                 "the hash " + nexa_hash_text(node.hash) + " is also the hash of the node at offset " +
                                     std::to_string(first->second)});
        SiblingNames names;
        for (const auto& child : node.children) index_hashes(child, names.next_child_path(path, child.identifier));
    }

    void check_node(const NexaNodeView& node, const std::string& path) {
        const std::string identifier = node.identifier_text();
        for (const auto& property : node.properties)
            if (is_reference(identifier, property)) check_reference(property, path);
        SiblingNames names;
        for (const auto& child : node.children) check_node(child, names.next_child_path(path, child.identifier));
    }

    void check_reference(const NexaPropertyView& property, const std::string& path) {
        const std::string label = "reference \"" + nexa_printable(property.name) + "\"";
        // A reference of another kind is reported once, and its values are not looked up.
        if (property.kind != NexaKind::Integer64) {
            problems_.push_back({property.offset, path,
                                 label + " is " + std::string(nexa_kind_name(property.kind)) +
                                     "; it must be Integer64"});
            return;
        }
        // A wrong count is reported, but every value is still looked up. A count of 0 yields only
        // this problem.
        if (property.count != 1)
            problems_.push_back({property.offset, path,
                                 label + " holds " + std::to_string(property.count) + " values; it must hold 1"});
        for (std::uint32_t i = 0; i < property.count; ++i) {
            const std::uint64_t target = property.integer_at(i);
            if (!hashes_.contains(target))
                problems_.push_back({property.payload_offset + 8 * std::uint64_t{i}, path,
                                     label + " names the hash " + nexa_hash_text(target) +
                                         ", which no node in the file has"});
        }
    }

    std::vector<NexaProblem>& problems_;
    HashIndex hashes_;
};

}  // namespace

void check_references(const NexaFileView& file, std::vector<NexaProblem>& problems) {
    ReferenceChecker(problems).run(file);
}

}  // namespace kadrun::nexa_check::detail
