// The route table: gathering and routing agree on which files are source files, each
// format reaches its own reader and export, building a route's tree writes nothing, and
// converting writes exactly the tree that building gives.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "collect_inputs.hpp"
#include "crate_example.hpp"
#include "kadrun/nexa_node.hpp"
#include "routes.hpp"
#include "temp_folder.hpp"
#include "walk_example.hpp"

namespace {

using torvex::Route;
using torvex::testing::TempFolder;

TEST(RouteTable, EachExtensionNamesItsOwnRoute) {
    std::set<std::string_view> extensions;
    for (const Route& route : torvex::routes()) {
        const std::string extension(route.extension);
        EXPECT_TRUE(extensions.insert(route.extension).second) << "listed twice: " << extension;
        EXPECT_EQ(torvex::route_for_extension(extension), &route) << extension;
        EXPECT_EQ(torvex::route_for_path("dir/a." + extension), &route) << extension;
        EXPECT_TRUE(torvex::has_source_extension("a." + extension)) << extension;
    }
    EXPECT_EQ(extensions, (std::set<std::string_view>{"movala", "formeld"}));
}

TEST(RouteTable, GatheringPassesExactlyTheFilesThatHaveARoute) {
    struct Case {
        const char* path;  // names nothing on disk
        bool routed;
    };
    const Case cases[] = {
        {"/nowhere/a.movala", true},   {"/nowhere/a.formeld", true},  {"/nowhere/a..formeld", true},
        {"/nowhere/a.movala/", true},  {"/nowhere/a.MOVALA", false},  {"/nowhere/a.movala.bak", false},
        {"/nowhere/.movala", false},   {"/nowhere/movala", false},    {"/nowhere/a.nexa", false},
        {"/nowhere/a.", false},        {"/nowhere/..", false},        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(torvex::route_for_path(c.path) != nullptr, c.routed) << c.path;
        EXPECT_EQ(torvex::is_source_file(c.path), c.routed) << c.path;
    }
}

TEST(RouteTable, EachRouteReadsItsOwnFormatAndConvertsTheTreeItBuilds) {
    struct Sample {
        std::string_view extension;
        std::vector<std::byte> bytes;
        std::uint32_t top_node;
    };
    const Sample samples[] = {
        {"movala", torvex::examples::walk_movala().build(), kadrun::nexa_identifier("anim")},
        {"formeld", torvex::examples::crate_formeld().build(), kadrun::nexa_identifier("modl")},
    };
    constexpr float scale = 2.0f;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.extension);
        const TempFolder folder;
        const std::string source_name = "sample." + std::string(sample.extension);
        const std::string source = folder.write(source_name, sample.bytes);
        const Route* route = torvex::route_for_extension(sample.extension);
        ASSERT_NE(route, nullptr);

        const auto tree = route->build(source, scale);
        ASSERT_TRUE(tree.has_value()) << tree.error().message;
        ASSERT_EQ(tree->children().size(), 1u);
        EXPECT_EQ(tree->children()[0].identifier(), sample.top_node);
        EXPECT_EQ(folder.entries(), std::vector<std::string>{source_name});
        const auto size = kadrun::measure_nexa_file(std::span(&*tree, 1));
        ASSERT_TRUE(size.has_value()) << size.error().message;

        const auto converted = route->convert(source, scale);
        ASSERT_TRUE(converted.has_value()) << converted.error().message;
        ASSERT_TRUE(kadrun::write_nexa_file(folder.file("built.nexa"), std::span(&*tree, 1)).has_value());
        const std::vector<std::byte> written = torvex::testing::read_file(folder.file("sample.nexa"));
        EXPECT_EQ(written, torvex::testing::read_file(folder.file("built.nexa")));
        EXPECT_EQ(written.size(), *size);
    }
}

}  // namespace
