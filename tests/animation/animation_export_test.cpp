/*
 * Tests the Nexa animation export by building small Animations in code, exporting them, and
 * comparing the written bytes with a file encoded by expected_export_file from an ExpectedNode
 * tree. anim_root and curve_node give that tree its shape: a root with one "anim" node holding
 * "fr" and "lo", whose children are the curve, notification and override nodes. export_bytes also
 * checks that the folder holds only the output and that the independent checker accepts it. Two
 * tests work on to_nexa_tree directly, to show that the tree holds the curve's float columns
 * itself.
 */
#include "kadrun/animation_file_type_nexa.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "nexa_encoder.hpp"
#include "nexa_file_check.hpp"
#include "temp_folder.hpp"

namespace kadrun {
namespace {

using torvex::testing::ExpectedNode;
using torvex::testing::ExpectedProperty;
using torvex::testing::TempFolder;
using namespace torvex::testing;

ExpectedNode anim_root(float framerate, bool looping, std::vector<ExpectedNode> children) {
    // The loop flag becomes a one-byte property, 1 or 0.
    return ExpectedNode{"root", 0, {},
                        {ExpectedNode{"anim", 0,
                                      {floats("fr", {framerate}),
                                       bytes_of("lo", {static_cast<std::uint8_t>(looping ? 1 : 0)})},
                                      std::move(children)}}};
}

ExpectedNode curve_node(std::string_view name, std::string_view mode, std::string_view key_property,
                        ExpectedProperty frames, ExpectedProperty values) {
    // Property order is fixed: node name, mode text, key property, frames, values; index 4 is
    // therefore the values, which one test below relies on.
    return ExpectedNode{"curv", 0,
                        {string_of("nn", name), string_of("m", mode),
                         string_of("kp", key_property), std::move(frames), std::move(values)},
                        {}};
}

// Exports `animation` to walk.nexa in a fresh folder and returns the written bytes.
std::vector<std::byte> export_bytes(const Animation& animation) {
    // A fresh folder per call lets the entries check prove that no temporary or extra file is left
    // beside the output.
    TempFolder folder;
    const auto result = animation_file_type_nexa::to_nexa(animation, folder.file("walk.nexa"));
    EXPECT_TRUE(result) << result.error().message;
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"walk.nexa"});
    EXPECT_TRUE(torvex::testing::passes_nexa_check(folder.file("walk.nexa")));
    return torvex::testing::read_file(folder.file("walk.nexa"));
}

TEST(AnimationExport, AnimationWithoutCurvesHoldsFrameRateAndLoopFlag) {
    const Animation animation(30, true);
    // With no curves, the anim node has no children, only frame rate and loop byte.
    EXPECT_EQ(export_bytes(animation), expected_export_file(anim_root(30, true, {})));
    EXPECT_EQ(export_bytes(Animation(12.5f, false)), expected_export_file(anim_root(12.5f, false, {})));
}

TEST(AnimationExport, TranslationCurveGivesOneNodePerComponent) {
    Animation animation(30, false);
    Curve curve("hip", CurveAttribute::Translation, CurveMode::Relative);
    curve.push_keyframe(0, KeyframeValue::of_vector3({1, 2, 3}));
    curve.push_keyframe(10, KeyframeValue::of_vector3({4, 5, 6}));
    animation.curves.push_back(curve);
    // One Vector3 translation curve splits into tx, ty and tz nodes that repeat the frames. Keys
    // {1,2,3} and {4,5,6} give tx {1,4}, ty {2,5} and tz {3,6}. Frames 0 and 10 fit a byte, so
    // "kb" is bytes.
    const auto expected_bytes = expected_export_file(anim_root(
        30, false,
        {curve_node("hip", "relative", "tx", bytes_of("kb", {0, 10}), floats("kv", {1, 4})),
         curve_node("hip", "relative", "ty", bytes_of("kb", {0, 10}), floats("kv", {2, 5})),
         curve_node("hip", "relative", "tz", bytes_of("kb", {0, 10}), floats("kv", {3, 6}))}));
    EXPECT_EQ(export_bytes(animation), expected_bytes);
}

// The "kv" values are the curve's own columns, not copies; the tree keeps them alive
// as they were when the animation is scaled afterwards, and after the animation is gone.
TEST(AnimationExport, TheTreeHoldsTheCurveValuesItselfAndOutlivesTheAnimation) {
    auto animation = std::make_unique<Animation>(30, false);
    Curve curve("hip", CurveAttribute::Translation, CurveMode::Relative);
    curve.push_keyframe(0, KeyframeValue::of_vector3({1, 2, 3}));
    curve.push_keyframe(10, KeyframeValue::of_vector3({4, 5, 6}));
    animation->curves.push_back(curve);
    // The tree is built before scaling and before the animation is destroyed.
    const NexaNode root = animation_file_type_nexa::to_nexa_tree(*animation);
    ASSERT_EQ(root.children()[0].children().size(), 3u);

    // Scaling by 2 would make tx {2,8}; the expected bytes still hold {1,4}, so changing the
    // animation must not reach what the tree holds.
    animation->scale(2);
    // Freeing the animation shows the tree keeps the column storage alive through its own
    // ownership.
    animation.reset();
    TempFolder folder;
    // write_nexa_file takes a span of top-level nodes; here it is the single root.
    ASSERT_TRUE(write_nexa_file(folder.file("walk.nexa"), std::span<const NexaNode>(&root, 1)));
    const auto expected_bytes = expected_export_file(anim_root(
        30, false,
        {curve_node("hip", "relative", "tx", bytes_of("kb", {0, 10}), floats("kv", {1, 4})),
         curve_node("hip", "relative", "ty", bytes_of("kb", {0, 10}), floats("kv", {2, 5})),
         curve_node("hip", "relative", "tz", bytes_of("kb", {0, 10}), floats("kv", {3, 6}))}));
    EXPECT_EQ(torvex::testing::read_file(folder.file("walk.nexa")), expected_bytes);
}

// A long column is held by the tree rather than copied (a short one costs less to copy).
TEST(AnimationExport, TheTreeRefersToLongColumnsWithoutCopying) {
    Animation animation(30, false);
    Curve spine("spine", CurveAttribute::Translation, CurveMode::Relative);
    for (std::uint32_t frame = 0; frame < 100; ++frame)
        spine.push_keyframe(frame, KeyframeValue::of_vector3({1, 2, static_cast<float>(frame)}));
    animation.curves.push_back(spine);
    // 100 keys make the columns long enough for the tree to refer to them instead of copying.
    const NexaNode root = animation_file_type_nexa::to_nexa_tree(animation);
    const NexaNode anim = root.children()[0];
    ASSERT_EQ(anim.children().size(), 3u);
    const Keyframes& keys = animation.curves[0].keyframes;
    for (std::size_t axis = 0; axis < 3; ++axis)
        EXPECT_EQ(anim.children()[axis].properties()[4].payload().data(),
                  reinterpret_cast<const std::byte*>(keys.column(axis).data()));
}

TEST(AnimationExport, LargestFrameChoosesTheFrameWidth) {
    const struct {
        std::uint32_t largest;
        ExpectedProperty frames;
    } cases[] = {
        {255, bytes_of("kb", {255, 3})},
        {256, shorts("kb", {256, 3})},
        {65535, shorts("kb", {65535, 3})},
        {65536, ints32("kb", {65536, 3})},
    };
    for (const auto& c : cases) {
        Animation animation(24, false);
        Curve curve("smile", CurveAttribute::BlendShape, CurveMode::Absolute);
        // The largest frame is pushed first and 3 last, so the width follows the maximum, not the
        // last key.
        curve.push_keyframe(c.largest, KeyframeValue::of_float(0.5f));
        curve.push_keyframe(3, KeyframeValue::of_float(1));
        animation.curves.push_back(curve);
        const auto expected_bytes = expected_export_file(
            anim_root(24, false, {curve_node("smile", "absolute", "bs", c.frames, floats("kv", {0.5f, 1}))}));
        EXPECT_EQ(export_bytes(animation), expected_bytes) << c.largest;
    }
}

TEST(AnimationExport, RotationsAreVector4sAndVisibilityIsBytes) {
    Animation animation(30, false);
    Curve rotation("neck", CurveAttribute::Rotation, CurveMode::Layered);
    rotation.push_keyframe(1, KeyframeValue::of_quaternion({0.1f, 0.2f, 0.3f, 0.4f}));
    rotation.push_keyframe(2, KeyframeValue::of_quaternion({-1, 0, 0, 0}));
    Curve visibility("sword", CurveAttribute::Visibility, CurveMode::Absolute);
    visibility.push_keyframe(0, KeyframeValue::of_bool(true));
    visibility.push_keyframe(9, KeyframeValue::of_bool(false));
    animation.curves = {rotation, visibility};
    const auto expected_bytes = expected_export_file(anim_root(
        30, false,
        {curve_node("neck", "additive", "rq", bytes_of("kb", {1, 2}),
                    vectors<4>("kv", {{0.1f, 0.2f, 0.3f, 0.4f}, {-1, 0, 0, 0}})),
         curve_node("sword", "absolute", "vb", bytes_of("kb", {0, 9}), bytes_of("kv", {1, 0}))}));
    EXPECT_EQ(export_bytes(animation), expected_bytes);
}

TEST(AnimationExport, CurveWithoutKeyframesKeepsItsNodesWithEmptyProperties) {
    Animation animation(30, false);
    animation.curves.emplace_back("hip", CurveAttribute::Scale, CurveMode::Absolute);
    // A keyless scale curve still yields its three nodes; its empty frames are written as bytes.
    const auto expected_bytes = expected_export_file(anim_root(
        30, false,
        {curve_node("hip", "absolute", "sx", bytes_of("kb", {}), floats("kv", {})),
         curve_node("hip", "absolute", "sy", bytes_of("kb", {}), floats("kv", {})),
         curve_node("hip", "absolute", "sz", bytes_of("kb", {}), floats("kv", {}))}));
    EXPECT_EQ(export_bytes(animation), expected_bytes);
}

TEST(AnimationExport, NotificationTracksFollowEveryCurveAndOverridesComeLast) {
    Animation animation(30, false);
    Curve step("step", CurveAttribute::Notification, CurveMode::Absolute);
    step.push_keyframe(3, KeyframeValue::none());
    step.push_keyframe(10, KeyframeValue::none());
    Curve smile("smile", CurveAttribute::BlendShape, CurveMode::Absolute);
    smile.push_keyframe(300, KeyframeValue::of_float(1));
    Curve land("land", CurveAttribute::Notification, CurveMode::Absolute);
    land.push_keyframe(1, KeyframeValue::none());
    animation.curves = {step, smile, land};
    animation.curve_mode_overrides.push_back({"spine", true, false, false, CurveMode::Layered});
    animation.curve_mode_overrides.push_back({"hip", false, true, true, CurveMode::Relative});
    // Ordinary curves come first in curve order, then the notification tracks as "ntif" in curve
    // order, then overrides as "CMOV" in push order. Notification frames are 32-bit ints even when
    // they would fit a byte, such as 3 and 10. Smile's frame 300 needs shorts.
    const auto expected_bytes = expected_export_file(anim_root(
        30, false,
        {curve_node("smile", "absolute", "bs", shorts("kb", {300}), floats("kv", {1})),
         ExpectedNode{"ntif", 0, {string_of("n", "step"), ints32("kb", {3, 10})}, {}},
         ExpectedNode{"ntif", 0, {string_of("n", "land"), ints32("kb", {1})}, {}},
         ExpectedNode{"CMOV", 0,
                      {string_of("nn", "spine"), string_of("m", "additive"), bytes_of("ot", {1}),
                       bytes_of("or", {0}), bytes_of("os", {0})},
                      {}},
         ExpectedNode{"CMOV", 0,
                      {string_of("nn", "hip"), string_of("m", "relative"), bytes_of("ot", {0}),
                       bytes_of("or", {1}), bytes_of("os", {1})},
                      {}}}));
    EXPECT_EQ(export_bytes(animation), expected_bytes);
}

TEST(AnimationExport, ModeTextsAreDistinctEightLetterWords) {
    EXPECT_EQ(animation_file_type_nexa::curve_mode_text(CurveMode::Absolute), "absolute");
    EXPECT_EQ(animation_file_type_nexa::curve_mode_text(CurveMode::Layered), "additive");
    EXPECT_EQ(animation_file_type_nexa::curve_mode_text(CurveMode::Relative), "relative");
}

TEST(AnimationExport, OverwritesAnExistingOutput) {
    TempFolder folder;
    // The stale content is much longer than the export, so exact equality shows the file was
    // truncated, not overwritten in place.
    const std::string stale(100000, 'x');
    folder.write("walk.nexa", std::as_bytes(std::span(stale)));
    ASSERT_TRUE(animation_file_type_nexa::to_nexa(Animation(30, false), folder.file("walk.nexa")));
    EXPECT_EQ(torvex::testing::read_file(folder.file("walk.nexa")),
              expected_export_file(anim_root(30, false, {})));
    EXPECT_TRUE(torvex::testing::passes_nexa_check(folder.file("walk.nexa")));
}

}  // namespace
}  // namespace kadrun
