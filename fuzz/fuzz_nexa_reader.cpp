// Fuzz entry point of the Nexa reader: any bytes must give a tree or an error value,
// and every value of a parsed tree must be readable within its property.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kadrun/nexa_check.hpp"

namespace {

void touch_values(const kadrun::nexa_check::NexaNodeView& node, std::uint64_t& sink) {
    for (const auto& property : node.properties) {
        for (std::size_t i = 0; i < property.count; ++i) {
            switch (property.kind) {
                case kadrun::nexa_check::NexaKind::Byte:
                case kadrun::nexa_check::NexaKind::Short:
                case kadrun::nexa_check::NexaKind::Integer32:
                case kadrun::nexa_check::NexaKind::Integer64: sink += property.integer_at(i); break;
                case kadrun::nexa_check::NexaKind::Double: sink += property.double_at(i) > 0.0; break;
                case kadrun::nexa_check::NexaKind::String: break;
                default:
                    for (std::size_t c = 0; c < kadrun::nexa_check::nexa_kind_components(property.kind); ++c)
                        sink += property.float_at(i, c) > 0.0f;
            }
        }
        if (property.kind == kadrun::nexa_check::NexaKind::String) sink += property.strings().size();
    }
    for (const auto& child : node.children) touch_values(child, sink);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::uint64_t sink = kadrun::nexa_check::check_nexa(bytes).size();
    if (auto file = kadrun::nexa_check::parse_nexa(bytes, "input")) {
        for (const auto& root : file->roots) touch_values(root, sink);
    }
    // Keeps the reads from being optimised away.
    static volatile std::uint64_t observed;
    observed = sink;
    (void)observed;  // g++ would call the variable set but unused
    return 0;
}
