#include "inspection.hpp"

#include <span>
#include <utility>

#include "kadrun/nexa_node.hpp"

namespace torvex_info {
namespace {

kadrun::Result<std::uint64_t> measure(const torvex::SourceAsset& asset, const std::string& output_path) {
    KADRUN_TRY_ASSIGN(const kadrun::NexaNode root, torvex::build_tree(asset));
    auto size = kadrun::measure_nexa_file(std::span<const kadrun::NexaNode>(&root, 1));
    // The converter's writer names the Nexa file in the same error.
    if (!size) return kadrun::in_file(std::move(size).error(), output_path);
    return size;
}

}  // namespace

Inspection inspect(const std::string& path, float scale) {
    Inspection inspection;
    inspection.path = path;
    inspection.output_path = kadrun::nexa_output_path(path);
    const torvex::Route* route = torvex::route_for_path(path);
    if (route == nullptr) {  // gathering passes only files that have a route
        inspection.error = kadrun::in_file(kadrun::make_error(kadrun::ErrorKind::InvalidData,
                                                              "not a Movala or Formeld file"),
                                           path);
        return inspection;
    }
    inspection.format = route->extension;

    auto asset = route->read(path, scale);
    if (!asset) {
        inspection.error = std::move(asset).error();
        return inspection;
    }
    auto size = measure(*asset, inspection.output_path);
    if (!size) {
        // Building the tree does not know the file; its errors concern the source.
        inspection.error = kadrun::in_file(std::move(size).error(), path);
        return inspection;
    }
    inspection.nexa_size = *size;
    if (std::holds_alternative<kadrun::Animation>(*asset)) {
        // The header was just read whole, so reading it again can fail only if the file
        // changed meanwhile; then the facts are left out.
        if (auto header = torvex::movala::read_header_facts(path)) inspection.movala_header = *header;
    }
    inspection.asset = std::move(asset).value();
    return inspection;
}

}  // namespace torvex_info
