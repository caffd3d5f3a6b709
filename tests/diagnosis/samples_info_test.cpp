// torvex-info on the sample files: exit status 0, and a summary that says what the
// samples hold (see tests/fixtures) with the size of the Nexa file the converter writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "diagnosis_support.hpp"
#include "temp_folder.hpp"

#ifndef TORVEX_EXAMPLES_DIR
#error "TORVEX_EXAMPLES_DIR must name the examples folder"
#endif

namespace {

using torvex::testing::TempFolder;

// The samples converted by torvex in a scratch copy: the size of each Nexa file.
std::uintmax_t converted_size(const TempFolder& folder, const std::string& name) {
    const std::string source = std::string(TORVEX_EXAMPLES_DIR) + "/" + name + (name == "walk" ? ".movala" : ".formeld");
    std::filesystem::copy_file(source, folder.file(name + "-copy" + source.substr(source.rfind('.'))));
    const torvex::testing::ChildRun run = run_torvex({folder.file(name + "-copy" + source.substr(source.rfind('.')))}, folder.path());
    EXPECT_EQ(run.exit_status, 0);
    return std::filesystem::file_size(folder.file(name + "-copy.nexa"));
}

TEST(TorvexInfoSamples, SummariesMatchWhatTheSamplesHold) {
    const std::string walk = std::string(TORVEX_EXAMPLES_DIR) + "/walk.movala";
    const std::string crate = std::string(TORVEX_EXAMPLES_DIR) + "/crate.formeld";
    const torvex::testing::ChildRun run = run_info({walk, crate});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    TempFolder folder;
    const std::string walk_nexa = std::to_string(converted_size(folder, "walk"));
    const std::string crate_nexa = std::to_string(converted_size(folder, "crate"));
    const std::string dir = TORVEX_EXAMPLES_DIR;
    // walk: four bones; the pelvis has 9 translation keys and a rotation key, each thigh
    // three rotation keys, the head one scale key; one blend shape with three keys;
    // notes at 0, 12 and 24 with two texts; one modifier.
    EXPECT_EQ(run.out.substr(0, run.out.find(crate)),
              walk + "\n"
              "  Movala animation: 30 frames per second, frame count 24, looping, animation type 0 (absolute)\n"
              "  bones: 4\n"
              "  translation: 1 curve, 9 keys\n"
              "  rotation: 3 curves, 7 keys\n"
              "  scale: 1 curve, 1 key\n"
              "  blend-shape weight: 1 curve, 3 keys\n"
              "  frames: 0 to 24\n"
              "  notes: 2 texts, 3 notes\n"
              "  curve mode overrides: 1\n"
              "  Nexa file: " + dir + "/walk.nexa, " + walk_nexa + " bytes\n");
    const std::string crate_part = run.out.substr(run.out.find(crate));
    EXPECT_NE(crate_part.find("  Nexa file: " + dir + "/crate.nexa, " + crate_nexa + " bytes\n"), std::string::npos)
        << crate_part;
    // crate: two bones with every transform; one box of 6 sides with 4 vertices and 2
    // triangles each, one UV layer, two weights, colours, material 0; one material with
    // three textures; "dent" and "bulge" each move 4 corners; a unit box.
    for (const std::string line : {
             "  Formeld model\n",
             "  bones: 2 (world transforms 2, local transforms 2, scales 2)\n",
             "  mesh 0: 24 vertices, 12 triangles, 1 UV layer, 2 weights per vertex, colours, material 0\n",
             "  material 0 \"crate_wood\": albedo \"textures/crate_albedo.png\", normal "
             "\"textures/crate_normal.png\", specular \"textures/crate_specular.png\"\n",
             "  blend shapes: 2\n",
             "    \"dent\" on mesh 0, 4 vertices\n",
             "    \"bulge\" on mesh 0, 4 vertices\n",
             "  bounding box: (-0.5, -0.5, -0.5) to (0.5, 0.5, 0.5)\n",
         })
        EXPECT_NE(crate_part.find(line), std::string::npos) << line << "in\n" << crate_part;

    // The box after the scale.
    const torvex::testing::ChildRun scaled = run_info({crate}, {"--scale", "2"});
    EXPECT_NE(scaled.out.find("  bounding box: (-1, -1, -1) to (1, 1, 1)\n"), std::string::npos)
        << scaled.out;

    const torvex::testing::ChildRun json = run_info({walk, crate}, {"--json"});
    ASSERT_EQ(json.exit_status, 0) << json.err;
    EXPECT_NE(json.out.find("\"nexa_size\": " + walk_nexa + "}"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"nexa_size\": " + crate_nexa + "}"), std::string::npos) << json.out;
}

TEST(TorvexInfoUsage, WrongUsageHelpAndVersion) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out_start, err_start;
    };
    const Case cases[] = {
        {{}, 2, "", "torvex-info: give at least one file or folder\nusage: torvex-info "},
        {{"--sacle", "2", "a.movala"}, 2, "", "torvex-info: unknown option --sacle"},
        {{"--scale", "abc", "a.movala"}, 2, "", "torvex-info: --scale needs a number"},
        {{"--help"}, 0, "usage: torvex-info [--json] [--scale F] PATH...\n", ""},
        {{"--version"}, 0, "torvex-info " TORVEX_VERSION "\n", ""},
    };
    for (const Case& c : cases) {
        const torvex::testing::ChildRun run = run_info({}, c.arguments);
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(run.exit_status, c.status);
        EXPECT_TRUE(run.out.starts_with(c.out_start)) << run.out;
        EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
    }
}

}  // namespace
