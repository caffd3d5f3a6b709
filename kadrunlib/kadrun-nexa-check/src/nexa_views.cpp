// Value access on a parsed property, and the text forms of identifiers and problems.

#include <cstring>

#include "kadrun/check.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check {
namespace {

// The bytes of value i of a fixed-width property.
const std::byte* value_bytes(const NexaPropertyView& property, std::size_t i) {
    // String has width 0 and is refused. Both count and the real payload length bound i, so even a
    // view whose payload is shorter than count values cannot be read past its end.
    const std::size_t width = nexa_kind_width(property.kind);
    KADRUN_CHECK(width != 0 && i < property.count && (i + 1) * width <= property.payload.size(),
                 "Nexa value index outside its property");
    return property.payload.data() + i * width;
}

}  // namespace

std::uint64_t NexaPropertyView::integer_at(std::size_t i) const {
    const std::byte* at = value_bytes(*this, i);
    switch (kind) {
        // Narrower values are zero-extended: a Byte 0xFF reads as 255, not as -1.
        case NexaKind::Byte: return kadrun::load_le<std::uint8_t>(at);
        case NexaKind::Short: return kadrun::load_le<std::uint16_t>(at);
        case NexaKind::Integer32: return kadrun::load_le<std::uint32_t>(at);
        case NexaKind::Integer64: return kadrun::load_le<std::uint64_t>(at);
        default: break;
    }
    // Reached only for the float, double and string kinds, which have no integer form.
    kadrun::fatal_error("integer_at on a property that holds no integers");
}

float NexaPropertyView::float_at(std::size_t i, std::size_t component) const {
    // Kinds other than the float kinds have 0 components, so this test refuses them. value_bytes
    // then checks i. For a Vector3, value 1 component 2 lies 12 + 8 = 20 bytes into the payload.
    KADRUN_CHECK(component < nexa_kind_components(kind), "float_at on a property without that float");
    return kadrun::load_le<float>(value_bytes(*this, i) + component * sizeof(float));
}

double NexaPropertyView::double_at(std::size_t i) const {
    KADRUN_CHECK(kind == NexaKind::Double, "double_at on a property that holds no doubles");
    return kadrun::load_le<double>(value_bytes(*this, i));
}

std::vector<std::string_view> NexaPropertyView::strings() const {
    KADRUN_CHECK(kind == NexaKind::String, "strings on a property that holds no strings");
    const std::string_view rest_of_payload(reinterpret_cast<const char*>(payload.data()), payload.size());
    std::vector<std::string_view> values;
    std::size_t start = 0;
    // The parser made sure that the payload is exactly `count` terminated strings.
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each value runs from start to the next zero byte. A payload "ab\0\0" with count 2 gives
        // "ab" and an empty string.
        const std::size_t end = rest_of_payload.find('\0', start);
        KADRUN_CHECK(end != std::string_view::npos, "Nexa string without its terminator");
        values.push_back(rest_of_payload.substr(start, end - start));
        start = end + 1;
    }
    return values;
}

std::string NexaNodeView::identifier_text() const {
    char bytes[4];
    // The identifier was loaded little-endian, so storing it the same way gives its bytes back in
    // file order.
    kadrun::store_le(bytes, identifier);
    return nexa_printable(std::string_view(bytes, sizeof bytes));
}

std::string nexa_printable(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // A backslash is escaped too, so a backslash in the output always starts an \xNN escape.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += hex[b >> 4];
            text += hex[b & 0xF];
        }
    }
    return text;
}

std::string nexa_hash_text(std::uint64_t hash) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "0x0000000000000000";
    // Fills the sixteen places after "0x" from the right, one nibble at a time. Leading digits
    // keep the template's zeros, so 0xAB gives "0x00000000000000ab".
    for (std::size_t i = text.size(); i > 2; --i, hash >>= 4) text[i - 1] = hex[hash & 0xF];
    return text;
}

std::string format_nexa_problem(std::string_view file, const NexaProblem& problem) {
    std::string line(file);
    line += ": offset ";
    line += std::to_string(problem.offset);
    line += ": ";
    // Problems in the header or at the end of the file have no path, so that part and its
    // separator are left out.
    if (!problem.node_path.empty()) {
        line += problem.node_path;
        line += ": ";
    }
    line += problem.message;
    return line;
}

}  // namespace kadrun::nexa_check
