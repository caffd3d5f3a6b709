#pragma once
// The route table: the source formats the program converts, and for each the reader and
// the Nexa export a file of that format goes through. Input gathering asks it which files
// are source files and the driver asks it which route a file takes, so a format exists
// in exactly one place.

#include <span>
#include <string_view>
#include <variant>

#include "kadrun/animation.hpp"
#include "kadrun/model.hpp"
#include "kadrun/nexa_node.hpp"
#include "kadrun/result.hpp"

namespace torvex {

// What a route's reader gives: an animation or a model, already scaled.
using SourceAsset = std::variant<kadrun::Animation, kadrun::Model>;

// One route: reader, scale, export. The first error of any step ends it. Every error
// names a file: the source file, or the Nexa file for the writer's own errors.
struct Route {
    // The source files' extension without the dot, compared byte for byte.
    std::string_view extension;
    // Reads the source file and scales it; for callers that look at the source itself.
    // build_tree(asset) then continues exactly as `build` does.
    kadrun::Result<SourceAsset> (*read)(std::string_view source_path, float scale);
    // Reads the source file, scales it and builds its Nexa tree; writes nothing. For
    // callers that inspect or measure the tree (kadrun::measure_nexa_file).
    kadrun::Result<kadrun::NexaNode> (*build)(std::string_view source_path, float scale);
    // Reads, scales and writes the Nexa file to kadrun::nexa_output_path(source_path).
    kadrun::Result<void> (*convert)(std::string_view source_path, float scale);
};

// The export step of every route: the asset's Nexa tree, or the export's error (its
// `file` left empty, as the export does not know it).
kadrun::Result<kadrun::NexaNode> build_tree(const SourceAsset& asset);

// Every route, one per extension: "movala" animations, then "formeld" models.
std::span<const Route> routes() noexcept;

// The route of files with `extension`, or none.
const Route* route_for_extension(std::string_view extension) noexcept;

// The route that the extension of the last component of `path` picks, or none (also
// when the path has no last component or that has no extension).
const Route* route_for_path(std::string_view path) noexcept;

// The two routes by name, for callers that know the format.
kadrun::Result<void> convert_animation(std::string_view source_path, float scale);
kadrun::Result<void> convert_model(std::string_view source_path, float scale);

}  // namespace torvex
