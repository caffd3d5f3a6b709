/*
 * Gives the handles for building a Nexa tree in memory: a NexaNode or NexaProperty is a
 * TreeStorage pointer plus an index, and every change goes through that shared storage. Nodes gain
 * children and properties by adding records and attaching them. A property's values grow in the
 * tree's own memory, point at another property's bytes, or point at outside bytes whose owners the
 * tree keeps. The ranges walk children by sibling links and properties by their positions in the
 * tree's `uses` list.
 */
#include "kadrun/nexa_node.hpp"

#include <cstring>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"
#include "small_bytes.hpp"
#include "tree_storage.hpp"
#include "unicode_lowercase.hpp"

namespace kadrun {

// The vector kinds are written by copying their floats, so they must have no padding.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);

using nexa_detail::none;
using nexa_detail::PropertyRecord;
using nexa_detail::TreeStorage;

namespace {

// Names that are plain ASCII without capitals skip unicode_lowercase and its new string. Any byte
// of 0x80 or more goes through it, since it may belong to a capital letter outside ASCII.
bool needs_lowercasing(std::string_view name) noexcept {
    for (const char c : name)
        if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

}  // namespace

// ---- NexaProperty -----------------------------------------------------------------

NexaPropertyType NexaProperty::type() const noexcept { return tree_->properties[index_].type; }

std::string_view NexaProperty::name() const noexcept {
    return tree_->names[tree_->properties[index_].name].view();
}

std::uint64_t NexaProperty::size() const noexcept { return tree_->properties[index_].value_count; }

// The length comes from the stored byte count, not from the value count, because String values
// vary in length.
std::span<const std::byte> NexaProperty::payload() const noexcept {
    const PropertyRecord& record = tree_->properties[index_];
    return {record.values, static_cast<std::size_t>(tree_->value_bytes(record))};
}

// For a String property the element size is 0, so `values` counts bytes. A shared property never
// takes the early return, so even a reservation of 0 goes through grow and give_back.
void NexaProperty::reserve(std::size_t values) const {
    PropertyRecord& record = tree_->properties[index_];
    const std::size_t element = nexa_element_size(record.type);
    const std::size_t bytes = element == 0 ? values : values * element;
    KADRUN_CHECK(element == 0 || values <= SIZE_MAX / element, "Nexa property reservation overflows");
    if ((record.flags & PropertyRecord::shared) == 0 && bytes <= tree_->spare(record)) return;
    // Grow by the room wanted, then give it back as spare.
    tree_->grow(record, bytes);
    tree_->give_back(record, bytes);
}

namespace {

// The storage grows by one element before the count is raised, and the value is stored little
// endian into the new bytes. A mismatched kind stops at the check before anything changes.
template <class T>
void push_fixed(TreeStorage& tree, std::uint32_t index, NexaPropertyType kind, const T& value) {
    PropertyRecord& record = tree.properties[index];
    KADRUN_CHECK(record.type == kind, "value pushed to a Nexa property of another kind");
    store_le(tree.grow(record, sizeof(T)), value);
    tree.count_values(record, 1);
}

}  // namespace

void NexaProperty::push_byte(std::uint8_t value) const { push_fixed(*tree_, index_, NexaPropertyType::Byte, value); }
void NexaProperty::push_short(std::uint16_t value) const { push_fixed(*tree_, index_, NexaPropertyType::Short, value); }
void NexaProperty::push_integer32(std::uint32_t value) const {
    push_fixed(*tree_, index_, NexaPropertyType::Integer32, value);
}
void NexaProperty::push_integer64(std::uint64_t value) const {
    push_fixed(*tree_, index_, NexaPropertyType::Integer64, value);
}
void NexaProperty::push_float(float value) const { push_fixed(*tree_, index_, NexaPropertyType::Float, value); }
void NexaProperty::push_double(double value) const { push_fixed(*tree_, index_, NexaPropertyType::Double, value); }
void NexaProperty::push_vector2(Vector2 value) const { push_fixed(*tree_, index_, NexaPropertyType::Vector2, value); }
void NexaProperty::push_vector3(Vector3 value) const { push_fixed(*tree_, index_, NexaPropertyType::Vector3, value); }
void NexaProperty::push_vector4(Vector4 value) const { push_fixed(*tree_, index_, NexaPropertyType::Vector4, value); }

// Each string takes its bytes and a terminating zero, and counts as one value. An empty string
// still takes one byte, so a String property's byte count exceeds its value count.
void NexaProperty::push_string(std::string_view value) const {
    PropertyRecord& record = tree_->properties[index_];
    KADRUN_CHECK(record.type == NexaPropertyType::String, "value pushed to a Nexa property of another kind");
    KADRUN_CHECK(value.size() < SIZE_MAX, "Nexa string too long");
    std::byte* out = tree_->grow(record, value.size() + 1);
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    out[value.size()] = std::byte{0};
    tree_->count_values(record, 1);
}

// Only an empty String property refers to the text in place. A property that already holds values,
// or is of another kind, gets the text copied through push_string.
void NexaProperty::push_shared_string(const SharedText& value) const {
    const PropertyRecord& record = tree_->properties[index_];
    if (record.value_count != 0 || tree_->value_bytes(record) != 0 || record.type != NexaPropertyType::String) {
        push_string(value.view());
        return;
    }
    // The text's own terminating zero ends the value as the file does.
    share_values(std::as_bytes(std::span(value.c_str(), value.size() + 1)), 1, value.owner());
}

// The caller fills the returned bytes, which are already counted as values. A request for zero
// values returns an empty span and leaves the property untouched.
std::span<std::byte> NexaProperty::append_values(std::size_t values) const {
    PropertyRecord& record = tree_->properties[index_];
    const std::size_t element = nexa_element_size(record.type);
    KADRUN_CHECK(element != 0, "append_values used on a String Nexa property");
    KADRUN_CHECK(values <= SIZE_MAX / 2 / element, "Nexa property grows too large");
    if (values == 0) return {};
    std::byte* out = tree_->grow(record, values * element);
    tree_->count_values(record, values);
    return {out, values * element};
}

// Both properties then read the same bytes. The copy takes the source's count_overflow flag and
// keeps its own large and carried flags, so it stays carried if it was.
void NexaProperty::share_values(NexaProperty source) const {
    KADRUN_CHECK(source.tree_ == tree_, "values shared between Nexa properties of different trees");
    PropertyRecord& record = tree_->properties[index_];
    const PropertyRecord& from = tree_->properties[source.index_];
    KADRUN_CHECK(from.type == record.type, "values shared between Nexa properties of different kinds");
    KADRUN_CHECK(tree_->value_bytes(record) == 0 && record.value_count == 0,
                 "values shared into a Nexa property that already has values");
    record.values = from.values;
    record.value_count = from.value_count;
    // A large count gets an entry of its own: either property may change later.
    record.flags = static_cast<std::uint8_t>(PropertyRecord::shared | (from.flags & PropertyRecord::count_overflow) |
                                             (record.flags & (PropertyRecord::large | PropertyRecord::carried)));
    tree_->set_value_bytes(record, tree_->value_bytes(from));
}

namespace {

// A String value needs at least its terminating zero, so `count` may not exceed the byte count.
// Other kinds need exactly count times the element size: with 4-byte elements, 3 values need 12
// bytes.
void check_shared_values(const TreeStorage& tree, const PropertyRecord& record, std::span<const std::byte> values,
                         std::uint64_t count) {
    const std::size_t element = nexa_element_size(record.type);
    KADRUN_CHECK(tree.value_bytes(record) == 0 && record.value_count == 0,
                 "values shared into a Nexa property that already has values");
    KADRUN_CHECK(element == 0 ? count <= values.size() : values.size() == count * element,
                 "shared values are not whole elements of the property's kind");
}

}  // namespace

// Unlike refer_to, the bytes are copied into the arena. Empty input allocates nothing and only
// records the count.
void NexaProperty::copy_values(std::span<const std::byte> values, std::uint64_t count) const {
    PropertyRecord& record = tree_->properties[index_];
    check_shared_values(*tree_, record, values, count);
    if (values.empty()) {
        tree_->count_values(record, count);
        return;
    }
    // The property is empty: its values take exactly their bytes in the arena.
    std::byte* out = tree_->arena.allocate(values.size());
    nexa_detail::copy_bytes(out, values.data(), values.size());
    record.values = out;
    // The arena bytes belong to this property alone and were allocated with no room to spare, so
    // neither flag applies.
    record.flags &= static_cast<std::uint8_t>(~(PropertyRecord::shared | PropertyRecord::tagged_spare));
    tree_->set_value_bytes(record, values.size());
    tree_->count_values(record, count);
}

// The pointer is into `owners`, so a later keep_alive can invalidate it through the vector's
// reallocation.
const std::shared_ptr<const void>* NexaProperty::last_owner() const noexcept {
    // Consecutive shares often have the same owner (the columns of one curve or mesh).
    return tree_->owners.empty() ? nullptr : &tree_->owners.back();
}

void NexaProperty::keep_alive(std::shared_ptr<const void> owner) const { tree_->owners.push_back(std::move(owner)); }

// The bytes are not copied. They must stay valid while the tree is used, which keep_alive can
// arrange by holding their owner.
void NexaProperty::refer_to(std::span<const std::byte> values, std::uint64_t count) const {
    PropertyRecord& record = tree_->properties[index_];
    check_shared_values(*tree_, record, values, count);
    record.values = values.data();
    record.flags = static_cast<std::uint8_t>((record.flags | PropertyRecord::shared) & ~PropertyRecord::tagged_spare);
    tree_->set_value_bytes(record, values.size());
    tree_->count_values(record, count);
}

// ---- NexaNode ---------------------------------------------------------------------

NexaNode NexaNode::root(const NexaTreeCapacity& capacity) {
    auto tree = std::make_shared<TreeStorage>();
    // The records are filled as the tree is built: map them in at once rather than page
    // by page as they are first written.
    prepare_to_fill(tree->nodes, capacity.nodes + 1);
    prepare_to_fill(tree->properties, capacity.properties);
    prepare_to_fill(tree->uses, capacity.property_uses);
    tree->add_node(nexa_identifier("root"));
    NexaNode root(tree.get(), 0);
    // Only the handle returned here holds `owner_`. Handles made from it, such as those from
    // create_child, carry only the raw tree pointer.
    root.owner_ = std::move(tree);
    return root;
}

NexaNode NexaNode::create_child(std::uint32_t identifier) const {
    const std::uint32_t child = tree_->add_node(identifier);
    tree_->attach_child(index_, child);
    return NexaNode(tree_, child);
}

// The carried properties are attached first, before any the caller adds to the child later.
NexaNode NexaNode::create_child(std::uint32_t identifier, std::span<const NexaProperty> carried) const {
    const std::uint32_t child = tree_->add_node(identifier);
    tree_->attach_child(index_, child);
    tree_->attach_first_properties(child, carried);
    return NexaNode(tree_, child);
}

// A new property of the same kind as `like`, holding `values`, is made before the node and
// attached after the carried ones, as its last property.
NexaNode NexaNode::create_child_holding(std::uint32_t identifier, std::span<const NexaProperty> carried,
                                        NexaProperty like, std::span<const std::byte> values,
                                        std::uint64_t count) const {
    KADRUN_CHECK(like.tree_ == tree_, "Nexa property added to a node of another tree");
    const std::uint32_t last = tree_->add_held_property(like.index_, values, count);
    const std::uint32_t child = tree_->add_node(identifier);
    tree_->attach_child(index_, child);
    tree_->attach_first_properties(child, carried, last);
    return NexaNode(tree_, child);
}

// Names are stored lowercased, so "Name" and "name" give the same stored name.
NexaProperty NexaNode::create_property(NexaPropertyType type, std::string_view name) const {
    const std::uint32_t property = needs_lowercasing(name)
                                       ? tree_->add_property(type, nexa_detail::unicode_lowercase(name))
                                       : tree_->add_property(type, name);
    tree_->attach_property(index_, property);
    return NexaProperty(tree_, property);
}

// One property record is attached to several nodes. The carried mark lets the file writer keep the
// property's bytes and copy them whole for each node that carries it.
void NexaNode::add_property(NexaProperty property) const {
    KADRUN_CHECK(property.tree_ == tree_, "Nexa property added to a node of another tree");
    tree_->mark_carried(property.index_);
    tree_->attach_property(index_, property.index_);
}

std::uint32_t NexaNode::identifier() const noexcept { return tree_->nodes[index_].identifier; }

// Positions index the tree's `uses` list. The property records they refer to may also be used by
// other nodes.
NexaPropertyRange NexaNode::properties() const noexcept {
    const nexa_detail::NodeRecord& record = tree_->nodes[index_];
    return NexaPropertyRange(tree_, record.first_use, record.first_use + record.use_count);
}

NexaNodeRange NexaNode::children() const noexcept {
    return NexaNodeRange(tree_, tree_->first_child(index_), none);
}

// Measured without limit checks, so sizes beyond 32 bits are counted in full rather than refused.
// An error from measure gives 0.
std::uint64_t NexaNode::byte_size() const noexcept {
    auto measured = nexa_detail::measure(*tree_, index_, false);
    return measured ? measured->bytes : 0;
}

std::size_t NexaNode::tree_bytes() const noexcept { return tree_->bytes_held(); }

// Unlike byte_size, a node too large for its size field stops at the check instead of returning a
// value.
std::uint32_t NexaNode::length() const {
    const std::uint64_t size = byte_size();
    KADRUN_CHECK(size <= UINT32_MAX, "Nexa node too large for its 32-bit size field");
    return static_cast<std::uint32_t>(size);
}

// ---- ranges -----------------------------------------------------------------------

namespace nexa_detail {

NexaNode ChildSteps::at(TreeStorage* tree, std::uint32_t position) noexcept { return NexaNode(tree, position); }

std::uint32_t ChildSteps::next(const TreeStorage* tree, std::uint32_t position) noexcept {
    return tree->next_sibling(position);
}

// A position is an index into `uses`, so the next one is simply the following entry, while a child
// range follows sibling links until `none`.
NexaProperty PropertySteps::at(TreeStorage* tree, std::uint32_t position) noexcept {
    return NexaProperty(tree, tree->uses[position]);
}

std::uint32_t PropertySteps::next(const TreeStorage*, std::uint32_t position) noexcept { return position + 1; }

}  // namespace nexa_detail

}  // namespace kadrun
