/*
 * Defines the two conversion routes. Each route reads a source file with its format reader and
 * scales the result. It then either returns the result as a SourceAsset, builds its Nexa tree, or
 * writes a Nexa file next to the source. Errors from the model export are tagged with the source
 * path by from_source. Lookups match the extension of a path's last component against each route
 * in table order.
 */
#include "routes.hpp"

#include <array>
#include <utility>

#include "kadrun/animation_file_type_nexa.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "kadrun/path_name.hpp"
#include "torvex/formeld.hpp"
#include "torvex/movala.hpp"

namespace torvex {
namespace {

kadrun::Result<kadrun::Animation> read_scaled_animation(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(kadrun::Animation animation, movala::read_animation(source_path));
    // The readers return unscaled data; scaling is applied here, once, after a successful read.
    animation.scale(scale);
    return animation;
}

kadrun::Result<kadrun::Model> read_scaled_model(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(kadrun::Model model, formeld::read_model(source_path));
    model.scale(scale);
    return model;
}

// Takes the reader as a template argument, so one body serves both formats; the result is
// converted into the matching variant alternative.
template <auto read_scaled>
kadrun::Result<SourceAsset> read_asset(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(auto asset, read_scaled(source_path, scale));
    return SourceAsset(std::move(asset));
}

// The export knows no path: its errors concern the source file.
template <class Export>
auto from_source(std::string_view source_path, Export&& step) -> decltype(step()) {
    auto result = step();
    // Only a failure is rewritten; a successful result passes through unchanged.
    if (!result) return kadrun::in_file(std::move(result).error(), source_path);
    return result;
}

kadrun::Result<kadrun::NexaNode> build_animation(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(const kadrun::Animation animation, read_scaled_animation(source_path, scale));
    // The export's result is returned as it comes, without from_source.
    return kadrun::animation_file_type_nexa::to_nexa_tree(animation);
}

kadrun::Result<kadrun::NexaNode> build_model(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(const kadrun::Model model, read_scaled_model(source_path, scale));
    return from_source(source_path, [&] { return kadrun::model_file_type_nexa::build_tree(model); });
}

// Table order is lookup order and the order routes() reports. The first matching extension wins.
constexpr std::array route_table{
    Route{"movala", &read_asset<&read_scaled_animation>, &build_animation, &convert_animation},
    Route{"formeld", &read_asset<&read_scaled_model>, &build_model, &convert_model},
};

}  // namespace

std::span<const Route> routes() noexcept { return route_table; }

kadrun::Result<kadrun::NexaNode> build_tree(const SourceAsset& asset) {
    if (const auto* animation = std::get_if<kadrun::Animation>(&asset))
        return kadrun::animation_file_type_nexa::to_nexa_tree(*animation);
    // Anything that is not an Animation is the variant's only other alternative, a Model.
    return kadrun::model_file_type_nexa::build_tree(std::get<kadrun::Model>(asset));
}

const Route* route_for_extension(std::string_view extension) noexcept {
    // Linear scan with exact byte comparison, so "MOVALA" does not match "movala".
    for (const Route& route : route_table)
        if (route.extension == extension) return &route;
    return nullptr;
}

const Route* route_for_path(std::string_view path) noexcept {
    const auto file_name = kadrun::path_file_name(path);
    const auto extension = file_name ? kadrun::file_name_extension(*file_name) : std::nullopt;
    // No last component or no extension gives nullptr, not an error.
    return extension ? route_for_extension(*extension) : nullptr;
}

// The conversions keep the source object until its file is written, as the program
// always has; `build` above releases it once the tree is built.
kadrun::Result<void> convert_animation(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(const kadrun::Animation animation, read_scaled_animation(source_path, scale));
    // The output path is derived from the source path alone.
    return kadrun::animation_file_type_nexa::to_nexa(animation, kadrun::nexa_output_path(source_path));
}

kadrun::Result<void> convert_model(std::string_view source_path, float scale) {
    KADRUN_TRY_ASSIGN(const kadrun::Model model, read_scaled_model(source_path, scale));
    // The writer's errors name the Nexa file already; those of building the tree do not.
    return from_source(source_path, [&] {
        return kadrun::model_file_type_nexa::to_nexa(model, kadrun::nexa_output_path(source_path));
    });
}

}  // namespace torvex
