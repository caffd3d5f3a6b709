/*
 * Stores a Nexa tree's names, property records and value bytes. Property names are interned
 * through a small cache of recent names in front of an open-addressed table. Property indices are
 * appended to per-node runs in `uses`. Values grow inside the byte arena, and the size of a spare
 * room is stored in the first four bytes after the values. For that reason `set_value_bytes` must
 * run before `set_spare`, which writes at the new end.
 */
#include "tree_storage.hpp"

#include <algorithm>
#include <cstring>

#include "kadrun/check.hpp"
#include "small_bytes.hpp"

namespace kadrun::nexa_detail {
namespace {

// This is FNV-1a over the name's bytes. The cast to unsigned char makes bytes above 0x7F hash the
// same whatever the signedness of char.
std::uint32_t name_hash(std::string_view name) noexcept {
    std::uint32_t hash = 2166136261u;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

}  // namespace

TreeStorage::TreeStorage() : name_slots_(64, none) { recent_names_.fill(none); }

std::uint32_t TreeStorage::intern(std::string_view name) {
    // Mixes the length, first byte and last byte into one of the 64 entries. For "id": 2 + 105*4 +
    // 100*13 = 1722, and 1722 & 63 = 58. An empty name uses entry 0.
    const std::size_t key =
        name.empty() ? 0
                     : (name.size() + static_cast<unsigned char>(name.front()) * 4 + static_cast<unsigned char>(name.back()) * 13) &
                           (std::tuple_size_v<decltype(recent_names_)> - 1);
    const std::uint32_t recent = recent_names_[key];
    // Distinct names can share a key, so a hit needs equal text. On a miss the entry is
    // overwritten with the name just looked up.
    if (recent != none && same_text(names[recent].view(), name)) return recent;
    const std::uint32_t index = find_or_add_name(name);
    recent_names_[key] = index;
    return index;
}

std::uint32_t TreeStorage::find_or_add_name(std::string_view name) {
    KADRUN_CHECK(name.size() < none, "Nexa property name longer than 32 bits can count");
    const std::size_t mask = name_slots_.size() - 1;
    std::size_t slot = name_hash(name) & mask;
    // Linear probing. The table is kept at most half full, so an empty slot always exists and the
    // loop ends.
    while (name_slots_[slot] != none) {
        if (names[name_slots_[slot]].view() == name) return name_slots_[slot];
        slot = (slot + 1) & mask;
    }
    const std::uint32_t index = checked_index(names.size(), "Nexa tree has more names than it can index");
    // Copied into the arena so the name outlives the caller's view. memcpy is skipped for an empty
    // name, whose data may be null.
    char* copy = reinterpret_cast<char*>(arena.allocate(name.size()));
    if (!name.empty()) std::memcpy(copy, name.data(), name.size());
    names.push_back(Name{copy, static_cast<std::uint32_t>(name.size())});
    name_slots_[slot] = index;
    // Keep the table at most half full.
    if (2 * names.size() > name_slots_.size()) {
        // Rehashes every name into twice as many slots. With 64 slots, the 33rd name gives 66 >
        // 64, so the table grows to 128.
        std::vector<std::uint32_t> wider(2 * name_slots_.size(), none);
        const std::size_t wider_mask = wider.size() - 1;
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            std::size_t at = name_hash(names[i].view()) & wider_mask;
            while (wider[at] != none) at = (at + 1) & wider_mask;
            wider[at] = i;
        }
        name_slots_ = std::move(wider);
    }
    return index;
}

std::uint32_t TreeStorage::add_property(NexaPropertyType type, std::string_view lower_case_name) {
    const std::uint32_t index = checked_index(properties.size(), "Nexa tree has more properties than it can index");
    properties.push_back(PropertyRecord{.name = intern(lower_case_name), .type = type});
    return index;
}

void TreeStorage::attach_property(std::uint32_t node, std::uint32_t property) {
    NodeRecord& record = nodes[node];
    KADRUN_CHECK(record.use_count < none - 1, "Nexa node has more properties than it can index");
    const std::size_t end = std::size_t{record.first_use} + record.use_count;
    if (record.use_count == 0 || end == uses.size()) {
        // The run is new or the last one: it grows at the end.
        if (record.use_count == 0) record.first_use = checked_index(uses.size(), "Nexa tree has more properties than it can index");
        uses.push_back(property);
    } else if (end < uses.size() && uses[end] == none) {
        uses[end] = property;  // room left when the run was moved
    } else {
        // Another node's run follows: move this run to the end with as much room again,
        // so that a node that keeps gaining properties among others' is moved a
        // logarithmic number of times. The old run is left unused.
        const std::uint32_t first = checked_index(uses.size(), "Nexa tree has more properties than it can index");
        // The move appends 2 * use_count + 1 entries. A run of 3 becomes 3 copies, the new
        // property and 3 none slots, so the next three attaches fill in place.
        KADRUN_CHECK(uses.size() <= none - 2 * std::size_t{record.use_count} - 2,
                     "Nexa tree has more properties than it can index");
        // push_back of an element of the array itself is safe across reallocation.
        for (std::size_t at = record.first_use; at < end; ++at) uses.push_back(uses[at]);
        uses.push_back(property);
        uses.resize(uses.size() + record.use_count, none);
        record.first_use = first;
    }
    ++record.use_count;
}

// Tries the spare room first, then lengthening the arena stretch just past that room, and
// otherwise copies the values to a new stretch.
std::byte* TreeStorage::grow(PropertyRecord& property, std::size_t size) {
    const std::uint64_t bytes = value_bytes(property);
    std::byte* const end = const_cast<std::byte*>(property.values) + bytes;
    // Shared values, or a property with no values yet, are never written in place; their first
    // growth copies them.
    const bool own = (property.flags & PropertyRecord::shared) == 0 && property.values != nullptr;
    const std::uint32_t room = own ? spare(property) : 0;
    if (own && size <= room) {
        set_value_bytes(property, bytes + size);
        set_spare(property, room - size);
        return end;
    }
    if (own && arena.extend(end + room, size - room)) {
        set_value_bytes(property, bytes + size);
        set_spare(property, 0);
        return end;
    }
    // Move the values to a new stretch: twice their size, so that a property that keeps
    // growing among others is moved a logarithmic number of times.
    KADRUN_CHECK(size <= SIZE_MAX / 2 - bytes, "Nexa property grows too large");
    const std::size_t needed = static_cast<std::size_t>(bytes) + size;
    // For 10 bytes growing by 6, needed is 16 and capacity 32, leaving 16 spare. A property with
    // no bytes yet gets exactly what it needs. The check above keeps 2 * needed within size_t.
    const std::size_t capacity = bytes == 0 ? needed : std::max(needed, 2 * needed);
    std::byte* fresh = arena.allocate(capacity);
    if (bytes > 0) std::memcpy(fresh, property.values, bytes);
    property.values = fresh;
    // The fresh copy belongs to this property alone, so later growth may use its room.
    property.flags &= static_cast<std::uint8_t>(~PropertyRecord::shared);
    set_value_bytes(property, needed);
    set_spare(property, std::min<std::size_t>(capacity - needed, UINT32_MAX));
    return fresh + bytes;
}

// The room is read before the byte count shrinks, because its size sits right after the values.
// With 20 bytes and 8 spare, giving back 4 leaves 16 bytes and 12 spare.
void TreeStorage::give_back(PropertyRecord& property, std::size_t size) noexcept {
    const std::uint32_t room = spare(property);
    set_value_bytes(property, value_bytes(property) - size);
    set_spare(property, std::min<std::uint64_t>(std::uint64_t{room} + size, UINT32_MAX));
}

// Once large, a property keeps its slot in large_value_bytes even if its byte count falls back
// under 32 bits.
void TreeStorage::set_large_value_bytes(PropertyRecord& property, std::uint64_t bytes) {
    if (property.flags & PropertyRecord::large) {
        large_value_bytes[property.stored_bytes] = bytes;
        return;
    }
    property.stored_bytes = checked_index(large_value_bytes.size(), "Nexa tree has more large properties than it can index");
    large_value_bytes.push_back(bytes);
    property.flags |= PropertyRecord::large;
}

std::uint32_t TreeStorage::spare(const PropertyRecord& property) const noexcept {
    if ((property.flags & PropertyRecord::tagged_spare) == 0) return 0;
    std::uint32_t room;
    std::memcpy(&room, property.values + value_bytes(property), sizeof room);
    return room;
}

// The room's size goes into its own first bytes, which the values overwrite only once
// they take the room; a room too small for them is given up.
void TreeStorage::set_spare(PropertyRecord& property, std::uint64_t spare) noexcept {
    if (spare < sizeof(std::uint32_t)) {
        property.flags &= static_cast<std::uint8_t>(~PropertyRecord::tagged_spare);
        return;
    }
    const auto room = static_cast<std::uint32_t>(spare);
    std::memcpy(const_cast<std::byte*>(property.values) + value_bytes(property), &room, sizeof room);
    property.flags |= PropertyRecord::tagged_spare;
}

// Saturates: once the total passes 32 bits, the flag stays set and the count stays at its maximum.
void TreeStorage::count_values(PropertyRecord& property, std::uint64_t count) noexcept {
    const std::uint64_t total = std::uint64_t{property.value_count} + count;
    if (total > UINT32_MAX || (property.flags & PropertyRecord::count_overflow)) {
        property.flags |= PropertyRecord::count_overflow;
        property.value_count = UINT32_MAX;
    } else {
        property.value_count = static_cast<std::uint32_t>(total);
    }
}

// Uses capacities rather than sizes, since reserved elements hold memory too. Values kept alive
// through `owners` count only as their pointers.
std::size_t TreeStorage::bytes_held() const noexcept {
    return nodes.capacity() * sizeof(NodeRecord) + properties.capacity() * sizeof(PropertyRecord) +
           uses.capacity() * sizeof(std::uint32_t) + names.capacity() * sizeof(Name) +
           name_slots_.capacity() * sizeof(std::uint32_t) + owners.capacity() * sizeof(owners[0]) +
           large_value_bytes.capacity() * sizeof(std::uint64_t) +
           arena.bytes_held() + sizeof(*this);
}

}  // namespace kadrun::nexa_detail
