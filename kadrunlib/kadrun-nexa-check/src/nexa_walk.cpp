// Follows the structure front to back. Every node, property and value is read only
// after checking that its bytes are in the file, and nothing is reserved ahead by a
// count: a node or property is stored once it has been read, so memory stays within a
// small multiple of the file's size whatever the counts claim.
//
// Node sizes are not used to frame the contents: the contents are self-delimiting and
// each size field is compared with what its node really holds. Only after a fault
// that breaks the structure is the size field trusted, to skip the broken node and go
// on with its siblings.

#include "nexa_walk.hpp"

#include <optional>
#include <string>

#include "kadrun/little_endian.hpp"
#include "kadrun/utf8.hpp"
#include "node_path.hpp"

namespace kadrun::nexa_check::detail {
namespace {

// The file header holds the magic, version, root count and reserved field, four bytes each. The
// node header holds the identifier, size, hash (8 bytes), property count and child count. The
// property header holds the type code, name length (2 bytes each) and count (4 bytes).
constexpr std::uint64_t file_header_size = 16;
constexpr std::uint64_t node_header_size = 24;
constexpr std::uint64_t property_header_size = 8;
constexpr std::uint32_t supported_version = 1;

// Gives the start of a message, such as "1 Byte value needs " or "3 Vector2 values need ". The
// caller appends the number of bytes.
std::string values_phrase(std::uint64_t count, NexaKind kind) {
    std::string text = std::to_string(count);
    text += ' ';
    text += nexa_kind_name(kind);
    text += count == 1 ? " value needs " : " values need ";
    return text;
}

// A type code as "0x" and four hex digits.
std::string code_text(std::uint16_t code) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "0x";
    // The shifts 12, 8, 4 and 0 give the nibbles highest first, so 0x7632 prints as "0x7632".
    for (int shift = 12; shift >= 0; shift -= 4) text += hex[(code >> shift) & 0xF];
    return text;
}

class Walker {
public:
    explicit Walker(std::span<const std::byte> bytes) : bytes_(bytes) {}

    Walk run() {
        Walk walk;
        // Roots are read only when the magic and version pass, so a bad header leaves the roots
        // empty.
        if (read_header(walk.file)) read_roots(walk.file);
        walk.findings = std::move(findings_);
        // Any finding that breaks the structure clears complete. Findings from wrong leave the
        // tree complete.
        for (const auto& f : walk.findings)
            if (f.breaks_structure) walk.complete = false;
        return walk;
    }

private:
    std::uint64_t size() const { return bytes_.size(); }
    // Every caller passes an offset no greater than size(): the header checks keep each later
    // position inside the file.
    std::uint64_t remaining(std::uint64_t offset) const { return size() - offset; }
    template <class T>
    T load(std::uint64_t offset) const {
        return kadrun::load_le<T>(bytes_.data() + offset);
    }
    std::string_view text(std::uint64_t offset, std::uint64_t length) const {
        return {reinterpret_cast<const char*>(bytes_.data() + offset), static_cast<std::size_t>(length)};
    }
    static std::string only_remain(std::uint64_t n) {
        return ", only " + std::to_string(n) + (n == 1 ? " remains" : " remain") + " in the file";
    }

    // Every finding goes through here. broken marks the bytes after it as unfollowable
    // (InvalidData unless told otherwise), cut_off does the same with UnexpectedEof, and wrong
    // records a fault the walk reads past.
    void report(std::uint64_t offset, const std::string& path, std::string message, kadrun::ErrorKind kind,
                bool breaks_structure) {
        findings_.push_back({NexaProblem{offset, path, std::move(message)}, kind, breaks_structure});
    }
    void broken(std::uint64_t offset, const std::string& path, std::string message,
                kadrun::ErrorKind kind = kadrun::ErrorKind::InvalidData) {
        report(offset, path, std::move(message), kind, true);
    }
    void cut_off(std::uint64_t offset, const std::string& path, std::string message) {
        broken(offset, path, std::move(message), kadrun::ErrorKind::UnexpectedEof);
    }
    void wrong(std::uint64_t offset, const std::string& path, std::string message) {
        report(offset, path, std::move(message), kadrun::ErrorKind::InvalidData, false);
    }

    bool read_header(NexaFileView& file) {
        if (size() < file_header_size) {
            cut_off(0, "", "the file is " + std::to_string(size()) + " bytes long, shorter than the 16-byte header");
            return false;
        }
        // The magic is tested before the version is loaded, so a file of another format is
        // reported by its magic.
        if (text(0, 4) != "nexa") {
            broken(0, "", "the magic is \"" + nexa_printable(text(0, 4)) + "\", expected \"nexa\"");
            return false;
        }
        file.version = load<std::uint32_t>(4);
        file.root_count = load<std::uint32_t>(8);
        file.reserved = load<std::uint32_t>(12);
        // Only version 1 is walked. Any other version breaks the structure, and no roots are read.
        if (file.version != supported_version) {
            broken(4, "", "the version is " + std::to_string(file.version) + ", expected 1");
            return false;
        }
        // A nonzero reserved field is reported, but the walk goes on.
        if (file.reserved != 0)
            wrong(12, "", "the reserved field is " + std::to_string(file.reserved) + ", expected 0");
        return true;
    }

    void read_roots(NexaFileView& file) {
        std::uint64_t position = file_header_size;
        SiblingNames names;
        for (std::uint32_t i = 0; i < file.root_count; ++i) {
            // If the file ends exactly at a node boundary, the root count claimed too much, so the
            // fault is reported at the count field (offset 8). A partial node header is instead
            // reported by read_node.
            if (position == size()) {
                cut_off(8, "", "the header declares " + std::to_string(file.root_count) +
                                   (file.root_count == 1 ? " root node" : " root nodes") +
                                   ", but the file ends after " + std::to_string(i));
                return;
            }
            NexaNodeView root;
            const auto end = read_node(position, "", names, 1, root);
            // The root is stored even when read_node fails, holding whatever was read before the
            // fault.
            file.roots.push_back(std::move(root));
            // Without a resume point the rest of the file cannot be followed, so the later roots
            // and the trailing-bytes test are skipped.
            if (!end) return;
            position = *end;
        }
        // Bytes behind the last declared root are reported but break nothing.
        if (position < size())
            wrong(position, "", std::to_string(remaining(position)) + " bytes follow the last root node");
    }

    // Reads the node at `offset`; returns where its siblings go on, or nothing when the
    // bytes after a fault cannot be followed.
    std::optional<std::uint64_t> read_node(std::uint64_t offset, const std::string& parent_path,
                                           SiblingNames& siblings, int depth, NexaNodeView& node) {
        if (remaining(offset) < node_header_size) {
            cut_off(offset, parent_path, "a node header needs 24 bytes" + only_remain(remaining(offset)));
            return std::nullopt;
        }
        node.offset = offset;
        node.identifier = load<std::uint32_t>(offset);
        node.declared_size = load<std::uint32_t>(offset + 4);
        node.hash = load<std::uint64_t>(offset + 8);
        const auto property_count = load<std::uint32_t>(offset + 16);
        const auto child_count = load<std::uint32_t>(offset + 20);
        // The path is built before the depth test, so even a node that is too deep is named in its
        // finding.
        const std::string path = siblings.next_child_path(parent_path, node.identifier);

        // The root is level 1, so level 65 is the first refused. Its contents are never read,
        // which bounds the recursion.
        if (depth > max_node_depth) {
            broken(offset, path, "nodes are nested deeper than " + std::to_string(max_node_depth) + " levels");
            return skip_broken(node);
        }
        std::uint64_t position = offset + node_header_size;
        // A count that cannot fit is named at once, unless the node reaches past the end
        // of the file: then the file was cut, and the reading below finds the cut.
        const bool weigh_counts = offset + node.declared_size <= size();
        // Each property takes at least its 8-byte header, so the count is divided into the
        // remaining bytes rather than multiplied. For example, 20 bytes left allow at most 2
        // properties, and a count of 3 fails here at the count field.
        if (weigh_counts && property_count > remaining(position) / property_header_size) {
            cut_off(offset + 16, path, "a property count of " + std::to_string(property_count) +
                                           " cannot fit in the " + std::to_string(remaining(position)) +
                                           " bytes left in the file");
            return skip_broken(node);
        }
        for (std::uint32_t i = 0; i < property_count; ++i) {
            NexaPropertyView property;
            const auto end = read_property(position, path, property);
            // A failed property ends this node. skip_broken decides whether its siblings can still
            // be found.
            if (!end) return skip_broken(node);
            node.properties.push_back(property);
            position = *end;
        }
        // Each child needs at least a 24-byte header, so 50 bytes left allow at most 2 children.
        if (weigh_counts && child_count > remaining(position) / node_header_size) {
            cut_off(offset + 20, path, "a child count of " + std::to_string(child_count) + " cannot fit in the " +
                                           std::to_string(remaining(position)) + " bytes left in the file");
            return skip_broken(node);
        }
        SiblingNames child_names;
        for (std::uint32_t i = 0; i < child_count; ++i) {
            NexaNodeView child;
            const auto end = read_node(position, path, child_names, depth + 1, child);
            // A child is stored even when it failed, so a broken tree keeps what was read.
            node.children.push_back(std::move(child));
            if (!end) return skip_broken(node);
            position = *end;
        }
        // The size is compared only after every property and child has been read. A mismatch is
        // only wrong, because sibling positions come from the contents, not from this field.
        if (position - offset != node.declared_size)
            wrong(offset + 4, path, "the node size " + std::to_string(node.declared_size) + " does not match the " +
                                        std::to_string(position - offset) +
                                        " bytes of its header, properties and children");
        return position;
    }

    // After a fault inside `node`: its siblings start where its size field says, if that
    // lies inside the file and beyond the fault.
    std::optional<std::uint64_t> skip_broken(const NexaNodeView& node) const {
        // The size must cover at least a header, and the end must lie inside the file.
        const std::uint64_t end = node.offset + node.declared_size;
        if (node.declared_size < node_header_size || end > size()) return std::nullopt;
        // Every caller has just reported a fault, so the last finding exists. An end at or before
        // that fault would reread the broken bytes, so it is refused.
        if (end <= findings_.back().problem.offset) return std::nullopt;
        return end;
    }

    std::optional<std::uint64_t> read_property(std::uint64_t offset, const std::string& path,
                                               NexaPropertyView& property) {
        if (remaining(offset) < property_header_size) {
            cut_off(offset, path, "a property header needs 8 bytes" + only_remain(remaining(offset)));
            return std::nullopt;
        }
        // The code and name length are read before the kind is known, so an unknown code can still
        // be reported with its two bytes as text.
        const auto code = load<std::uint16_t>(offset);
        const auto name_length = load<std::uint16_t>(offset + 2);
        property.offset = offset;
        property.count = load<std::uint32_t>(offset + 4);
        const auto kind = nexa_kind_from_code(code);
        // An unknown code gives no width, so the property's end and everything after it cannot be
        // found.
        if (!kind) {
            broken(offset, path, "unknown property type code " + code_text(code) + " (\"" +
                                     nexa_printable(text(offset, 2)) + "\")");
            return std::nullopt;
        }
        property.kind = *kind;

        std::uint64_t position = offset + property_header_size;
        // The name length is a 16-bit field, so a name is at most 65535 bytes.
        if (name_length > remaining(position)) {
            cut_off(position, path,
                    "a property name needs " + std::to_string(name_length) + " bytes" + only_remain(remaining(position)));
            return std::nullopt;
        }
        property.name = text(position, name_length);
        const std::string label = "property \"" + nexa_printable(property.name) + "\": ";
        // A name that is not valid UTF-8 is only wrong: its length is known, so the walk goes on.
        if (!kadrun::is_valid_utf8(property.name)) wrong(position, path, label + "the name is not valid UTF-8");
        position += name_length;
        property.payload_offset = position;

        const std::uint64_t width = nexa_kind_width(property.kind);
        if (width != 0) {
            // count is at most 2^32 - 1 and width at most 16, so the product cannot overflow 64
            // bits. Three Vector3 values need 36 bytes.
            const std::uint64_t needed = property.count * width;
            if (needed > remaining(position)) {
                cut_off(position, path, label + values_phrase(property.count, property.kind) +
                                            std::to_string(needed) + " bytes" + only_remain(remaining(position)));
                return std::nullopt;
            }
            property.payload = bytes_.subspan(position, needed);
            return position + needed;
        }
        // Strings have width 0 and are framed by their terminators instead.
        return read_strings(position, path, label, property);
    }

    std::optional<std::uint64_t> read_strings(std::uint64_t start, const std::string& path, const std::string& label,
                                              NexaPropertyView& property) {
        // Each string takes at least its zero byte, so a count above the bytes left fails at once:
        // a count of 5 with 3 bytes left is cut off here.
        if (property.count > remaining(start)) {
            cut_off(start, path, label + values_phrase(property.count, NexaKind::String) + "at least " +
                                     std::to_string(property.count) + " bytes" + only_remain(remaining(start)));
            return std::nullopt;
        }
        // The terminator may lie anywhere ahead, so the search covers the whole rest of the file
        // rather than a precomputed length.
        const std::string_view rest = text(start, remaining(start));
        std::size_t position = 0;
        for (std::uint32_t i = 0; i < property.count; ++i) {
            const std::size_t end = rest.find('\0', position);
            const auto value_label = [&] { return label + "String value " + std::to_string(i); };
            if (end == std::string_view::npos) {
                cut_off(start + position, path,
                        value_label() + " has no terminating zero byte before the end of the file");
                return std::nullopt;
            }
            // Invalid UTF-8 in a value is only wrong, since its terminator still frames it.
            if (!kadrun::is_valid_utf8(rest.substr(position, end - position)))
                wrong(start + position, path, value_label() + " is not valid UTF-8");
            position = end + 1;
        }
        // The payload covers exactly count strings with their terminators, which strings() relies
        // on.
        property.payload = bytes_.subspan(start, position);
        return start + position;
    }

    std::span<const std::byte> bytes_;
    std::vector<Finding> findings_;
};

}  // namespace

Walk walk_nexa(std::span<const std::byte> bytes) { return Walker(bytes).run(); }

}  // namespace kadrun::nexa_check::detail
