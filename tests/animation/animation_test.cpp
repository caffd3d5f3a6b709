/*
 * Tests kadrun's animation model: scaling, keyframe order, the column storage of Keyframes, blocks
 * carved from KeyframeBlocks, and KeyframeValue's compact value. Keyframes keep each float
 * component in a column that copies share until one side changes it, while owner() and held spans
 * keep earlier values alive. animation_of_every_kind supplies one curve per attribute, at indices
 * 0 to 5 in push order, for several tests.
 */
#include "kadrun/animation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

namespace kadrun {
namespace {

Animation animation_of_every_kind() {
    Animation animation(30, false);
    Curve translation("hip", CurveAttribute::Translation, CurveMode::Absolute);
    translation.push_keyframe(0, KeyframeValue::of_vector3({1, 2, 3}));
    translation.push_keyframe(5, KeyframeValue::of_vector3({-4, 0.5f, 0}));
    Curve rotation("hip", CurveAttribute::Rotation, CurveMode::Absolute);
    rotation.push_keyframe(0, KeyframeValue::of_quaternion({1, 2, 3, 4}));
    Curve scale("hip", CurveAttribute::Scale, CurveMode::Absolute);
    scale.push_keyframe(0, KeyframeValue::of_vector3({1, 1, 1}));
    Curve visibility("hip", CurveAttribute::Visibility, CurveMode::Absolute);
    visibility.push_keyframe(0, KeyframeValue::of_bool(true));
    Curve blend("smile", CurveAttribute::BlendShape, CurveMode::Absolute);
    blend.push_keyframe(0, KeyframeValue::of_float(0.5f));
    Curve note("step", CurveAttribute::Notification, CurveMode::Absolute);
    note.push_keyframe(3, KeyframeValue::none());
    for (Curve* curve : {&translation, &rotation, &scale, &visibility, &blend, &note})
        animation.curves.push_back(*curve);
    return animation;
}

// Only curve 0, the translation, is compared with scaled values; every other curve must equal the
// original.
TEST(AnimationScale, MultipliesTranslationsOnly) {
    const struct {
        float factor;
        Vector3 first, second;
    } cases[] = {
        {2.0f, {2, 4, 6}, {-8, 1, 0}},
        {-1.0f, {-1, -2, -3}, {4, -0.5f, -0.0f}},
        {0.0f, {0, 0, 0}, {-0.0f, 0, 0}},
        {1.0f, {1, 2, 3}, {-4, 0.5f, 0}},
    };
    for (const auto& c : cases) {
        const Animation original = animation_of_every_kind();
        // Scaling the copy must leave the original untouched even though copies share columns
        // until one side changes.
        Animation scaled = original;
        scaled.scale(c.factor);
        EXPECT_EQ(scaled.curves[0].keyframes[0].value.vector3(), c.first) << c.factor;
        EXPECT_EQ(scaled.curves[0].keyframes[1].value.vector3(), c.second) << c.factor;
        for (std::size_t i = 1; i < original.curves.size(); ++i)
            EXPECT_EQ(scaled.curves[i].keyframes, original.curves[i].keyframes) << c.factor << " curve " << i;
    }
}

TEST(Curve, KeepsKeyframesInPushOrderWithRepeats) {
    Curve curve("n", CurveAttribute::Notification, CurveMode::Absolute);
    // Frames 5, 2, 5 stay in push order with the repeat kept: there is no sorting and no merging.
    for (std::uint32_t frame : {5u, 2u, 5u}) curve.push_keyframe(frame, KeyframeValue::none());
    ASSERT_EQ(curve.keyframes.size(), 3u);
    EXPECT_EQ(curve.keyframes[0].frame, 5u);
    EXPECT_EQ(curve.keyframes[1].frame, 2u);
    EXPECT_EQ(curve.keyframes[2].frame, 5u);
}

TEST(Keyframes, GiveBackEveryKindAsPushedWithItsFloatsInColumns) {
    const Animation animation = animation_of_every_kind();
    const struct {
        std::size_t curve;
        std::vector<Keyframe> keys;
        std::vector<std::vector<float>> columns;
    } cases[] = {
        {0, {{0, KeyframeValue::of_vector3({1, 2, 3})}, {5, KeyframeValue::of_vector3({-4, 0.5f, 0})}},
         {{1, -4}, {2, 0.5f}, {3, 0}}},
        {1, {{0, KeyframeValue::of_quaternion({1, 2, 3, 4})}}, {{1, 2, 3, 4}}},
        {3, {{0, KeyframeValue::of_bool(true)}}, {{1}}},
        {4, {{0, KeyframeValue::of_float(0.5f)}}, {{0.5f}}},
        {5, {{3, KeyframeValue::none()}}, {}},
    };
    for (const auto& c : cases) {
        const Keyframes& keys = animation.curves[c.curve].keyframes;
        EXPECT_EQ(std::vector<Keyframe>(keys.begin(), keys.end()), c.keys) << "curve " << c.curve;
        EXPECT_EQ(keys.back(), c.keys.back()) << "curve " << c.curve;
        ASSERT_EQ(keys.column_count(), c.columns.size()) << "curve " << c.curve;
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(std::vector<float>(keys.column(i).begin(), keys.column(i).end()), c.columns[i])
                << "curve " << c.curve << " column " << i;
    }
}

// A copy shares the columns until either side changes one; a holder of the columns
// keeps the values it was given.
TEST(Keyframes, CopiesAndHeldColumnsAreUntouchedByLaterChanges) {
    Curve original("hip", CurveAttribute::Translation, CurveMode::Absolute);
    original.push_keyframe(0, KeyframeValue::of_vector3({1, 2, 3}));
    // owner() and the held span are taken before any change, to check later that they still read
    // the first value.
    const std::shared_ptr<const void> owner = original.keyframes.owner();
    const std::span<const float> held = original.keyframes.column(0);
    Curve copy = original;
    original.push_keyframe(1, KeyframeValue::of_vector3({4, 5, 6}));
    // Writing to the copy's column 1 must detach it from the original's storage.
    copy.keyframes.mutable_column(1)[0] = 9;

    // The push reallocated original's storage, yet the held span still reads {1} while the owner
    // is alive.
    EXPECT_EQ(std::vector<float>(held.begin(), held.end()), std::vector<float>{1});
    EXPECT_EQ(original.keyframes.column(0).size(), 2u);
    Curve scaled = copy;
    scaled.keyframes.mutable_column(0)[0] = 7;
    // Changing scaled's column 0 to 7 leaves copy's x at 1, and copy keeps its own 9 in y.
    EXPECT_EQ(copy.keyframes[0].value.vector3(), (Vector3{1, 9, 3}));
    EXPECT_EQ(copy.keyframes.size(), 1u);
    EXPECT_EQ(copy.keyframes[0].value.vector3(), (Vector3{1, 9, 3}));
    EXPECT_EQ(original.keyframes[0].value.vector3(), (Vector3{1, 2, 3}));
    EXPECT_EQ(original.keyframes[1].value.vector3(), (Vector3{4, 5, 6}));
}

Keyframes taken_keys(KeyframeBlocks& blocks, KeyframeValue::Kind kind, std::vector<float> floats) {
    // Vector3 fills three columns and every other kind one; floats per key are 4 for a quaternion,
    // 3 for a Vector3 and 1 otherwise. The quaternion {1,...,8} gives count 2, in one column of 8
    // floats.
    const std::size_t columns = kind == KeyframeValue::Kind::Vector3 ? 3 : 1;
    const std::size_t count = floats.size() / (kind == KeyframeValue::Kind::Quaternion ? 4 : columns);
    Keyframes keys(kind);
    const Keyframes::Unfilled fill = blocks.take(keys, count);
    // Frames are numbered from 10, so key i has frame 10+i; in the long curve, key 19999 has frame
    // 20009.
    for (std::size_t key = 0; key < count; ++key) fill.frames[key] = static_cast<std::uint32_t>(10 + key);
    for (std::size_t column = 0; column < columns; ++column)
        for (std::size_t at = 0; at < fill.columns[column].size(); ++at)
            fill.columns[column][at] = floats[column * fill.columns[column].size() + at];
    return keys;
}

std::vector<float> floats_of(std::span<const float> column) { return {column.begin(), column.end()}; }

// Curves whose keys are carved from one larger block change in place while nothing else
// sees them, and never change one another, a copy or held columns.
TEST(KeyframeBlocks, CurvesCarvedFromOneBlockChangeOnlyThemselves) {
    KeyframeBlocks blocks;
    Keyframes first = taken_keys(blocks, KeyframeValue::Kind::Vector3, {1, 2, 3});
    Keyframes rotation = taken_keys(blocks, KeyframeValue::Kind::Quaternion, {1, 2, 3, 4, 5, 6, 7, 8});
    Keyframes second = taken_keys(blocks, KeyframeValue::Kind::Vector3, {4, 5, 6});
    // More keys than a quarter of a block take a block of their own.
    Keyframes long_curve = taken_keys(blocks, KeyframeValue::Kind::Float, std::vector<float>(20000, 0.5f));

    EXPECT_EQ(first[0], (Keyframe{10, KeyframeValue::of_vector3({1, 2, 3})}));
    EXPECT_EQ(rotation[1], (Keyframe{11, KeyframeValue::of_quaternion({5, 6, 7, 8})}));
    EXPECT_EQ(long_curve.size(), 20000u);
    EXPECT_EQ(long_curve[19999], (Keyframe{20009, KeyframeValue::of_float(0.5f)}));

    const float* before = first.column(0).data();
    // first is the only holder of its block slice, so the write happens in place, as the pointer
    // check shows.
    first.mutable_column(0)[0] = 9;
    EXPECT_EQ(first.column(0).data(), before) << "a curve nothing else sees is changed in place";
    EXPECT_EQ(floats_of(first.column(0)), std::vector<float>{9});
    // Neighbours carved from the same block keep their values after first is changed.
    EXPECT_EQ(second[0], (Keyframe{10, KeyframeValue::of_vector3({4, 5, 6})}));
    EXPECT_EQ(rotation[0], (Keyframe{10, KeyframeValue::of_quaternion({1, 2, 3, 4})}));

    const Keyframes copy = first;
    // After a copy exists, writing to first detaches it: the copy keeps y = 2 while first gets 8.
    first.mutable_column(1)[0] = 8;
    EXPECT_EQ(copy[0], (Keyframe{10, KeyframeValue::of_vector3({9, 2, 3})}));
    EXPECT_EQ(first[0], (Keyframe{10, KeyframeValue::of_vector3({9, 8, 3})}));

    const std::shared_ptr<const void> owner = second.owner();
    const std::span<const float> held = second.column(2);
    second.mutable_column(2)[0] = 7;
    second.push_back(20, KeyframeValue::of_vector3({0, 0, 0}));
    EXPECT_EQ(floats_of(held), std::vector<float>{6});
    // The held span keeps 6, while second's column has the in-place 7 followed by the pushed 0.
    EXPECT_EQ(floats_of(second.column(2)), (std::vector<float>{7, 0}));
}

TEST(KeyframeValue, CarriesItsKindAndPayloadWithoutTheHeap) {
    // Four floats plus a kind fit in 20 bytes, and trivial copyability means the value is copied
    // without a heap.
    static_assert(sizeof(KeyframeValue) <= 20);
    static_assert(std::is_trivially_copyable_v<KeyframeValue>);
    EXPECT_EQ(KeyframeValue::of_vector3({1, 2, 3}).kind(), KeyframeValue::Kind::Vector3);
    EXPECT_EQ(KeyframeValue::of_quaternion({1, 2, 3, 4}).quaternion(), (Quaternion{1, 2, 3, 4}));
    EXPECT_TRUE(KeyframeValue::of_bool(true).boolean());
    EXPECT_FALSE(KeyframeValue::of_bool(false).boolean());
    EXPECT_EQ(KeyframeValue::of_float(0.25f).number(), 0.25f);
    EXPECT_EQ(KeyframeValue::none().kind(), KeyframeValue::Kind::None);
    EXPECT_NE(KeyframeValue::of_float(1), KeyframeValue::of_bool(true));
    EXPECT_NE(KeyframeValue::of_vector3({1, 2, 3}), KeyframeValue::of_quaternion({1, 2, 3, 0}));
}

TEST(AnimationDeathTest, AKeyOfTheWrongKindIsAFault) {
    Curve curve("hip", CurveAttribute::Rotation, CurveMode::Absolute);
    // Pushing a Vector3 into a rotation curve, or reading a float value as a Vector3, ends the
    // process with the quoted message.
    EXPECT_DEATH(curve.push_keyframe(0, KeyframeValue::of_vector3({1, 2, 3})), "does not match");
    EXPECT_DEATH((void)KeyframeValue::of_float(1).vector3(), "not a Vector3");
}

}  // namespace
}  // namespace kadrun
