/*
 * Formats Nexa node identifiers for error messages and checks node, property and root counts
 * against the sizes of the format's fields. Each check returns the first limit passed as a
 * LimitExceeded error whose message names the node and the figures, or success when every value
 * fits.
 */
#include "nexa_limits.hpp"

#include <string>

#include "kadrun/utf8.hpp"

namespace kadrun::nexa_detail {

// Reads the four bytes lowest first, so the low byte is the first character. One unprintable byte
// switches the whole result to eight lowercase hex digits, highest first: identifier 1 has low
// byte 0x01, which is below 0x20, so it gives "0x00000001".
std::string identifier_text(std::uint32_t identifier) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(identifier >> (8 * i));
        if (c < 0x20 || c > 0x7E) {
            static constexpr char digits[] = "0123456789abcdef";
            std::string hex = "0x";
            for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(identifier >> shift) & 0xF];
            return hex;
        }
        text += static_cast<char>(c);
    }
    return '"' + text + '"';
}

namespace {

// Every limit error shares this kind, so callers can tell a tree beyond the format apart from an
// I/O failure.
Error too_large(std::string what) {
    return make_error(ErrorKind::LimitExceeded, std::move(what));
}

}  // namespace

// The size is checked before the property count and the child count, so a node past several limits
// reports only its size. Values of exactly UINT32_MAX still fit.
Result<void> check_node_fits(std::uint32_t identifier, std::uint64_t byte_size, std::uint64_t property_count,
                             std::uint64_t child_count) {
    if (byte_size > UINT32_MAX)
        return too_large("Nexa node " + identifier_text(identifier) + " is " + std::to_string(byte_size) +
                         " bytes; a node size field holds at most " + std::to_string(UINT32_MAX));
    if (property_count > UINT32_MAX)
        return too_large("Nexa node " + identifier_text(identifier) + " has " + std::to_string(property_count) +
                         " properties; the format counts at most " + std::to_string(UINT32_MAX));
    if (child_count > UINT32_MAX)
        return too_large("Nexa node " + identifier_text(identifier) + " has " + std::to_string(child_count) +
                         " children; the format counts at most " + std::to_string(UINT32_MAX));
    return success();
}

// The message for a long name leaves the name out and gives only its size; the message for too
// many values names the property, through to_lossy_utf8.
Result<void> check_property_fits(std::uint32_t node_identifier, std::string_view name, std::uint64_t name_size,
                                 std::uint64_t value_count) {
    if (name_size > UINT16_MAX)
        return too_large("a property name of Nexa node " + identifier_text(node_identifier) + " is " +
                         std::to_string(name_size) + " bytes; a name holds at most " + std::to_string(UINT16_MAX));
    if (value_count > UINT32_MAX)
        return too_large("property \"" + to_lossy_utf8(name) + "\" of Nexa node " + identifier_text(node_identifier) +
                         " has " + std::to_string(value_count) + " values; the format counts at most " +
                         std::to_string(UINT32_MAX));
    return success();
}

// The count is a std::size_t, so on targets where it is 32 bits this check never fails.
Result<void> check_root_count_fits(std::size_t roots) {
    if (roots > UINT32_MAX)
        return too_large(std::to_string(roots) + " root nodes; a Nexa file counts at most " +
                         std::to_string(UINT32_MAX));
    return success();
}

}  // namespace kadrun::nexa_detail
