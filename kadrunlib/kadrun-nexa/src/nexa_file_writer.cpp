#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/utf8.hpp"
#include "nexa_limits.hpp"
#include "small_bytes.hpp"
#include "kadrun/temporary_file.hpp"
#include "tree_storage.hpp"

namespace kadrun {
namespace {

using nexa_detail::none;
using nexa_detail::PropertyRecord;
using nexa_detail::TreeStorage;

constexpr std::uint32_t file_version = 1;

// One root with the sizes of its nodes, measured and checked before anything is written.
struct MeasuredRoot {
    const TreeStorage* tree;
    std::uint32_t index;
    nexa_detail::Measured measured;
};

Result<std::vector<MeasuredRoot>> measure_roots(std::span<const NexaNode> roots) {
    KADRUN_TRY(nexa_detail::check_root_count_fits(roots.size()));
    std::vector<MeasuredRoot> measured;
    measured.reserve(roots.size());
    for (const NexaNode& root : roots) {
        const TreeStorage& tree = TreeStorage::of(root);
        const std::uint32_t index = TreeStorage::index_of(root);
        KADRUN_TRY_ASSIGN(nexa_detail::Measured sizes, nexa_detail::measure(tree, index, true));
        measured.push_back(MeasuredRoot{&tree, index, std::move(sizes)});
    }
    return measured;
}

// Gathers the pieces of the file (headers, names, values) into whole buffers, splitting
// a piece where a buffer fills: the file is the same whatever the pieces. A buffer is as
// large as the file, up to `largest_buffer`: each full buffer goes to the file in one
// write call, and a call costs far more than copying the bytes, so a file of many small
// nodes is written in a few dozen calls rather than thousands. Stretches of whole buffers
// within a long piece pass straight on.
class NodePieces {
public:
    static constexpr std::size_t largest_buffer = 256 * 1024;

    NodePieces(BufferedFileWriter& writer, std::uint64_t file_bytes)
        : writer_(writer),
          capacity_(static_cast<std::size_t>(
              std::clamp<std::uint64_t>(file_bytes, BufferedFileWriter::capacity, largest_buffer))),
          staging_(std::make_unique_for_overwrite<std::byte[]>(capacity_)) {}

    // Most pieces are a few bytes and fit the room left: those are copied here at once.
    Result<void> put(const void* bytes, std::size_t size) {
        if (size < capacity_ - used_) {
            if (size > 0) std::memcpy(staging_.get() + used_, bytes, size);  // empty values have no bytes at all
            used_ += size;
            return success();
        }
        return put_across(static_cast<const std::byte*>(bytes), size);
    }

    // Room for `size` more bytes in the buffer, when it has them; the caller writes them all.
    std::byte* room(std::size_t size) noexcept { return room(size, size); }
    // As room(size), where the caller may write `writable` bytes (at least `size`): those
    // past `size` are overwritten by the next pieces or never written to the file.
    std::byte* room(std::size_t size, std::size_t writable) noexcept {
        if (writable >= capacity_ - used_) return nullptr;
        std::byte* at = staging_.get() + used_;
        used_ += size;
        return at;
    }

    Result<void> flush() {
        const std::size_t size = used_;
        used_ = 0;
        return writer_.write_all(std::span<const std::byte>(staging_.get(), size));
    }

private:
    Result<void> put_across(const std::byte* at, std::size_t size) {
        while (size > 0) {
            if (used_ == 0 && size >= capacity_) {
                const std::size_t whole = size - size % capacity_;
                KADRUN_TRY(writer_.write_all(std::span(at, whole)));
                at += whole;
                size -= whole;
                continue;
            }
            const std::size_t taken = std::min(size, capacity_ - used_);
            std::memcpy(staging_.get() + used_, at, taken);
            used_ += taken;
            at += taken;
            size -= taken;
            if (used_ == capacity_) KADRUN_TRY(flush());
        }
        return success();
    }

    BufferedFileWriter& writer_;
    std::size_t capacity_;
    std::unique_ptr<std::byte[]> staging_;
    std::size_t used_ = 0;
};

// The bytes of the properties that many nodes carry, as last written. A node of a large
// tree carries a few (a bone's name, a mode, a key name, frame numbers), and copying a
// short run of bytes whole costs far less than putting it together again from the
// property's parts, whose sizes vary from one property to the next. The tree does not
// change while it is written, so kept bytes stay true.
class KeptProperties {
public:
    static constexpr std::size_t largest = 40;

    struct Kept {
        std::uint32_t index = none;
        std::uint32_t size = 0;
        std::byte bytes[largest];
    };

    // The kept bytes of property `index`, or null.
    const Kept* find(std::uint32_t index) const noexcept {
        const Kept& kept = slots_[index % slots_.size()];
        return kept.index == index ? &kept : nullptr;
    }
    // Keeps the bytes of a carried property when they are short enough.
    void keep(std::uint32_t index, const std::byte* bytes, std::size_t size) noexcept {
        if (size > largest) return;
        Kept& kept = slots_[index % slots_.size()];
        kept.index = index;
        kept.size = static_cast<std::uint32_t>(size);
        std::memcpy(kept.bytes, bytes, size);
    }

private:
    std::array<Kept, 256> slots_{};
};

// The node's header and its properties.
Result<void> write_node(NodePieces& pieces, KeptProperties& kept, const TreeStorage& tree, std::uint32_t node,
                        std::uint32_t size, std::uint32_t children) {
    const nexa_detail::NodeRecord& record = tree.nodes[node];

    // Stored straight into the buffer: a header put together on the stack and copied
    // would be read back before its parts were stored.
    const auto store_header = [&](std::byte* header) noexcept {
        store_le(header, record.identifier);
        store_le(header + 4, size);
        store_le(header + 8, NexaNode::root_hash + node);
        store_le(header + 16, record.use_count);
        store_le(header + 20, children);
    };
    if (std::byte* out = pieces.room(24)) {
        store_header(out);
    } else {
        std::byte header[24];
        store_header(header);
        KADRUN_TRY(pieces.put(header, sizeof header));
    }

    for (const std::uint32_t index : tree.properties_of(node)) {
        if (const KeptProperties::Kept* known = kept.find(index)) {
            // The whole slot is copied, whatever the size: a fixed copy has no branches.
            if (std::byte* out = pieces.room(known->size, KeptProperties::largest)) {
                std::memcpy(out, known->bytes, KeptProperties::largest);
                continue;
            }
        }
        const PropertyRecord& property = tree.properties[index];
        const nexa_detail::Name name = tree.names[property.name];
        const auto value_bytes = static_cast<std::size_t>(tree.value_bytes(property));
        const std::size_t bytes = 8 + std::size_t{name.size} + value_bytes;
        // A property header is 8 bytes; most properties fit the buffer whole.
        if (std::byte* out = pieces.room(bytes)) {
            store_le(out, static_cast<std::uint16_t>(property.type));
            store_le(out + 2, static_cast<std::uint16_t>(name.size));
            store_le(out + 4, property.value_count);
            nexa_detail::copy_bytes(out + 8, reinterpret_cast<const std::byte*>(name.data), name.size);
            nexa_detail::copy_bytes(out + 8 + name.size, property.values, value_bytes);
            if (property.flags & PropertyRecord::carried) kept.keep(index, out, bytes);
            continue;
        }
        std::byte property_header[8];
        store_le(property_header, static_cast<std::uint16_t>(property.type));
        store_le(property_header + 2, static_cast<std::uint16_t>(name.size));
        store_le(property_header + 4, property.value_count);
        KADRUN_TRY(pieces.put(property_header, sizeof property_header));
        KADRUN_TRY(pieces.put(name.data, name.size));
        KADRUN_TRY(pieces.put(property.values, value_bytes));
    }
    return success();
}

// Depth first: each node, then its children in order, as their sizes and child counts
// were measured.
Result<void> write_tree(NodePieces& pieces, const MeasuredRoot& root) {
    const TreeStorage& tree = *root.tree;
    const std::uint32_t* next_size = root.measured.sizes.data();
    const std::uint32_t* next_child_count = root.measured.child_counts.data();
    std::vector<std::uint32_t> path;
    // Property indices are the tree's own: each root starts with none kept.
    KeptProperties kept;
    std::uint32_t next = root.index;
    for (;;) {
        if (next != none) {
            const std::uint32_t first = tree.first_child(next);
            KADRUN_TRY(write_node(pieces, kept, tree, next, *next_size++, first != none ? *next_child_count++ : 0));
            path.push_back(next);
            next = first;
            continue;
        }
        const std::uint32_t done = path.back();
        path.pop_back();
        if (path.empty()) return success();
        next = tree.next_sibling(done);
    }
}

Result<void> write_contents(BufferedFileWriter& writer, std::span<const MeasuredRoot> roots) {
    std::byte header[16];
    header[0] = std::byte{'n'};
    header[1] = std::byte{'e'};
    header[2] = std::byte{'x'};
    header[3] = std::byte{'a'};
    store_le(header + 4, file_version);
    store_le(header + 8, static_cast<std::uint32_t>(roots.size()));
    store_le(header + 12, std::uint32_t{0});
    std::uint64_t file_bytes = sizeof header;
    for (const MeasuredRoot& root : roots) file_bytes += root.measured.bytes;
    NodePieces pieces(writer, file_bytes);
    KADRUN_TRY(pieces.put(header, sizeof header));
    for (const MeasuredRoot& root : roots) KADRUN_TRY(write_tree(pieces, root));
    return pieces.flush();
}

}  // namespace

Result<std::uint64_t> measure_nexa_file(std::span<const NexaNode> roots) {
    KADRUN_TRY_ASSIGN(const std::vector<MeasuredRoot> measured, measure_roots(roots));
    std::uint64_t bytes = 16;
    for (const MeasuredRoot& root : measured) bytes += root.measured.bytes;
    return bytes;
}

Result<void> write_nexa_file(std::string_view path, std::span<const NexaNode> roots) {
    // Every error names the Nexa file in its `file` field.
    auto measured = measure_roots(roots);
    if (!measured) return in_file(std::move(measured).error(), path);

    auto created = create_temporary_beside(path);
    if (!created) return in_file(std::move(created).error(), path);
    TemporaryFile temporary = std::move(created).value();
    Result<void> written;
    {
        BufferedFileWriter writer(temporary.descriptor());
        written = write_contents(writer, *measured);
        // Closing flushes the last bytes; a failure there means the file is incomplete.
        if (auto closed = writer.close(); written && !closed) written = std::move(closed);
    }
    if (!written) {
        temporary.remove();
        return in_file(std::move(written).error(), path);
    }
    if (auto renamed = temporary.rename_over(path); !renamed) return in_file(std::move(renamed).error(), path);
    return success();
}

}  // namespace kadrun
