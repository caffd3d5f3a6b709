// The type codes of the format, kept here on their own rather than taken from the
// writer's library.

#include <array>

#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check {
namespace {

struct KindInfo {
    NexaKind kind;
    std::uint16_t code;  // little-endian: the low byte is the first character in the file
    std::string_view name;
    std::size_t width;
    std::size_t components;
};

constexpr std::array<KindInfo, 10> kinds{{
    {NexaKind::Byte, 0x0062, "Byte", 1, 0},
    {NexaKind::Short, 0x0068, "Short", 2, 0},
    {NexaKind::Integer32, 0x0069, "Integer32", 4, 0},
    {NexaKind::Integer64, 0x006C, "Integer64", 8, 0},
    {NexaKind::Float, 0x0066, "Float", 4, 1},
    {NexaKind::Double, 0x0064, "Double", 8, 0},
    {NexaKind::String, 0x0073, "String", 0, 0},
    {NexaKind::Vector2, 0x7632, "Vector2", 8, 2},
    {NexaKind::Vector3, 0x7633, "Vector3", 12, 3},
    {NexaKind::Vector4, 0x7634, "Vector4", 16, 4},
}};

// `info` indexes the table by the enumerator's value.
constexpr bool table_follows_enum_order() {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (static_cast<std::size_t>(kinds[i].kind) != i) return false;
    return true;
}
static_assert(table_follows_enum_order());

const KindInfo& info(NexaKind kind) noexcept {
    return kinds[static_cast<std::size_t>(kind)];
}

}  // namespace

std::optional<NexaKind> nexa_kind_from_code(std::uint16_t code) noexcept {
    for (const auto& k : kinds)
        if (k.code == code) return k.kind;
    return std::nullopt;
}

std::uint16_t nexa_kind_code(NexaKind kind) noexcept { return info(kind).code; }
std::string_view nexa_kind_name(NexaKind kind) noexcept { return info(kind).name; }
std::size_t nexa_kind_width(NexaKind kind) noexcept { return info(kind).width; }
std::size_t nexa_kind_components(NexaKind kind) noexcept { return info(kind).components; }

}  // namespace kadrun::nexa_check
