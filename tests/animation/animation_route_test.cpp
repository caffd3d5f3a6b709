// The whole animation route: a Movala file built in code, converted, and compared byte
// for byte with a Nexa file written by hand, and checked with the independent reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "nexa_encoder.hpp"
#include "torvex/movala.hpp"
#include "movala_builder.hpp"
#include "nexa_file_check.hpp"
#include "routes.hpp"
#include "temp_folder.hpp"

namespace torvex {
namespace {

using fixtures::MovalaBlendShape;
using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
using testing::ExpectedNode;
using testing::TempFolder;
namespace data = fixtures::movala_data;
using namespace torvex::testing;

// A relative animation of 300 frames (two-byte frame numbers in the source) with every
// section: keys of all three kinds, an empty block, modifiers, repeated notes and
// blend shapes.
MovalaBuilder sample() {
    MovalaBuilder builder;
    builder.animation_type(2).looping(true).framerate(30).frame_count(300).data_flags(data::all_keys | data::notes);
    // Hip's translations end at 299, past a byte, which is why the expected hip translation frames
    // are shorts.
    builder.bone(MovalaBone("hip").translation(0, 1, 2, 3).translation(299, 4, 5, 6).rotation(0, 0, 0, 0, 1));
    builder.bone(MovalaBone("knee").rotation(10, 0.5f, 0.5f, 0.5f, 0.5f).scale(0, 1, 1, 1).scale(20, 2, 2, 2));
    // expected_sample lists one CMOV node per modifier in the order given, knee first and then
    // hip.
    builder.modifier(1, 1).modifier(0, 0);
    // Both "step" notes are gathered into one ntif node with frames {5,150}, in push order. The
    // track order follows first appearance, so step comes before land.
    builder.note(5, "step").note(280, "land").note(150, "step");
    builder.blend_shape(MovalaBlendShape("smile").key(0, 0).key(299, 1, 7, 9));
    // A blend shape with no keys yields no node in the expected file, unlike a keyless curve
    // exported directly.
    builder.blend_shape(MovalaBlendShape("unused"));
    return builder;
}

ExpectedNode curve_node(std::string_view name, std::string_view mode, std::string_view key_property,
                        testing::ExpectedProperty frames, testing::ExpectedProperty values) {
    return ExpectedNode{"curv", 0,
                        {string_of("nn", name), string_of("m", mode),
                         string_of("kp", key_property), std::move(frames), std::move(values)},
                        {}};
}

// The file that `sample` converts to, with translations multiplied by `scale`.
std::vector<std::byte> expected_sample(float scale, bool with_blend_shapes) {
    // Translations are "relative" while rotations and scales are "absolute"; only the translation
    // values carry the scale.
    std::vector<ExpectedNode> children = {
        curve_node("hip", "relative", "tx", shorts("kb", {0, 299}), floats("kv", {1 * scale, 4 * scale})),
        curve_node("hip", "relative", "ty", shorts("kb", {0, 299}), floats("kv", {2 * scale, 5 * scale})),
        curve_node("hip", "relative", "tz", shorts("kb", {0, 299}), floats("kv", {3 * scale, 6 * scale})),
        curve_node("hip", "absolute", "rq", bytes_of("kb", {0}), vectors<4>("kv", {{0, 0, 0, 1}})),
        curve_node("knee", "absolute", "rq", bytes_of("kb", {10}),
                   vectors<4>("kv", {{0.5f, 0.5f, 0.5f, 0.5f}})),
        curve_node("knee", "absolute", "sx", bytes_of("kb", {0, 20}), floats("kv", {1, 2})),
        curve_node("knee", "absolute", "sy", bytes_of("kb", {0, 20}), floats("kv", {1, 2})),
        curve_node("knee", "absolute", "sz", bytes_of("kb", {0, 20}), floats("kv", {1, 2})),
    };
    // Without blend shapes this models a source that ends inside the blend block's signature, as
    // the cut test below uses it.
    if (with_blend_shapes)
        children.push_back(
            curve_node("smile", "absolute", "bs", shorts("kb", {0, 299}), floats("kv", {0, 1})));
    children.push_back(ExpectedNode{"ntif", 0, {string_of("n", "step"), ints32("kb", {5, 150})}, {}});
    children.push_back(ExpectedNode{"ntif", 0, {string_of("n", "land"), ints32("kb", {280})}, {}});
    children.push_back(ExpectedNode{"CMOV", 0,
                                    {string_of("nn", "knee"), string_of("m", "additive"),
                                     bytes_of("ot", {1}), bytes_of("or", {0}), bytes_of("os", {0})},
                                    {}});
    children.push_back(ExpectedNode{"CMOV", 0,
                                    {string_of("nn", "hip"), string_of("m", "absolute"),
                                     bytes_of("ot", {1}), bytes_of("or", {0}), bytes_of("os", {0})},
                                    {}});
    // Frame rate 30 and loop byte 1 come from sample's framerate and looping settings.
    const ExpectedNode anim{"anim", 0, {floats("fr", {30}), bytes_of("lo", {1})}, std::move(children)};
    return expected_export_file(ExpectedNode{"root", 0, {}, {anim}});
}

TEST(AnimationRoute, ConvertsASampleExactlyToTheByte) {
    TempFolder folder;
    const std::string source = folder.write("walk.movala", sample().build());
    const auto result = convert_animation(source, 1.0f);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"walk.movala", "walk.nexa"}));
    EXPECT_EQ(testing::read_file(folder.file("walk.nexa")), expected_sample(1.0f, true));
    EXPECT_TRUE(testing::passes_nexa_check(folder.file("walk.nexa")));
}

TEST(AnimationRoute, ScaleMultipliesTranslationsAndNothingElse) {
    // A negative factor shows that the sign of the scale is applied too.
    for (const float scale : {2.0f, -0.5f}) {
        TempFolder folder;
        const std::string source = folder.write("walk.movala", sample().build());
        ASSERT_TRUE(convert_animation(source, scale));
        const auto written = testing::read_file(folder.file("walk.nexa"));
        EXPECT_EQ(written, expected_sample(scale, true)) << scale;
        EXPECT_TRUE(testing::passes_nexa_check(folder.file("walk.nexa"))) << scale;
        // Only the six translation floats may differ from the unscaled file.
        const auto unscaled = expected_sample(1.0f, true);
        ASSERT_EQ(written.size(), unscaled.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < written.size(); ++i) differing += written[i] != unscaled[i] ? 1 : 0;
        EXPECT_GT(differing, 0u);
        // Six translation floats of 4 bytes each bound the differing bytes at 24; at least one
        // must differ, or scaling had no effect.
        EXPECT_LE(differing, 6u * 4u);
    }
}

TEST(AnimationRoute, EveryCutOfTheSampleFailsCleanlyOrIsComplete) {
    const MovalaBuilder builder = sample();
    const std::vector<std::byte> full = builder.build();
    const auto sections = builder.sections();
    // The section offsets must cover exactly the built bytes, or the signature range below would
    // be misplaced.
    ASSERT_EQ(sections.end, full.size());
    const auto without_blend = expected_sample(1.0f, false);
    const auto with_blend = expected_sample(1.0f, true);

    TempFolder folder;
    const std::string source = folder.file("cut.movala");
    // Every prefix length from 0 to the full size is tried, including the empty file.
    for (std::size_t size = 0; size <= full.size(); ++size) {
        folder.write("cut.movala", std::span(full).first(size));
        // A cut within the 8 bytes starting at blend_block converts as a file without blend
        // shapes.
        const bool inside_signature = size >= sections.blend_block && size < sections.blend_block + 8;
        const auto result = convert_animation(source, 1.0f);
        if (size == full.size() || inside_signature) {
            ASSERT_TRUE(result) << size << ": " << result.error().message;
            EXPECT_EQ(testing::read_file(folder.file("cut.nexa")), size == full.size() ? with_blend : without_blend)
                << size;
            EXPECT_TRUE(testing::passes_nexa_check(folder.file("cut.nexa"))) << size;
            // The output is removed so that a later failing cut can check that the folder holds
            // only the source.
            std::filesystem::remove(folder.file("cut.nexa"));
        } else {
            ASSERT_FALSE(result) << "a file cut to " << size << " bytes converted";
            // Every other cut must fail with UnexpectedEof naming the source, and it must leave no
            // output file behind.
            EXPECT_EQ(result.error().kind, kadrun::ErrorKind::UnexpectedEof) << result.error().message;
            EXPECT_EQ(result.error().file, source) << result.error().message;
            EXPECT_EQ(folder.entries(), std::vector<std::string>{"cut.movala"}) << size;
        }
    }
}

TEST(AnimationRoute, AFailedReadLeavesAnExistingOutputAlone) {
    TempFolder folder;
    // truncate_at(60) makes a source that fails to read; the existing output must keep its old
    // text.
    const std::string source = folder.write("walk.movala", sample().truncate_at(60).build());
    const std::string previous = "previous output";
    const std::string output = folder.write("walk.nexa", std::as_bytes(std::span(previous)));
    EXPECT_FALSE(convert_animation(source, 1.0f));
    EXPECT_EQ(testing::read_text_file(output), previous);
}

TEST(AnimationRoute, TheProgramConvertsAMovalaArgumentWithItsScale) {
    TempFolder folder;
    folder.write("walk.movala", sample().build());
    testing::ChildSetup setup;
    setup.program = testing::torvex_binary();
    setup.arguments = {"--scale", "2", "walk.movala"};
    // The program's configuration folder goes into the temporary folder too.
    setup.environment = testing::current_environment({"HOME", "XDG_CONFIG_HOME"});
    // "." is taken relative to the working folder set below, which is the temporary folder.
    setup.environment.insert(setup.environment.end(), {"HOME=.", "XDG_CONFIG_HOME=."});
    setup.working_folder = folder.path().string();
    const testing::ChildRun run = testing::run_child(setup);
    // describe() reports the child's outcome when it did not exit with status 0.
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.describe();
    // Matching expected_sample(2.0f) shows that "--scale 2" reached the translations.
    EXPECT_EQ(testing::read_file(folder.file("walk.nexa")), expected_sample(2.0f, true));
    EXPECT_TRUE(testing::passes_nexa_check(folder.file("walk.nexa")));
}

}  // namespace
}  // namespace torvex
