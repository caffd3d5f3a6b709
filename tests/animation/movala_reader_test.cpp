/*
 * Tests the reader of the movala animation format, using files that MovalaBuilder builds in
 * memory. Each file is passed to read_animation together with a name that is used in messages. The
 * cases cover the header fields, the key blocks that the data flags choose, the widths of sized
 * fields, modifier overrides, notes, the optional blend-shape block, and the errors for bad names,
 * missing bones, oversized counts and missing files. The helpers read, read_ok and read_error turn
 * a read into either a value or an error, and they report unexpected outcomes as non-fatal
 * failures.
 */
#include "torvex/movala.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "movala_builder.hpp"
#include "temp_folder.hpp"

namespace torvex {
namespace {

using fixtures::MovalaBlendShape;
using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
using kadrun::Animation;
using kadrun::Curve;
using kadrun::CurveAttribute;
using kadrun::CurveMode;
using kadrun::Keyframe;
using kadrun::KeyframeValue;
namespace data = fixtures::movala_data;

kadrun::Result<Animation> read(const MovalaBuilder& builder) {
    // The name given here becomes the file named in the messages of any error.
    return movala::read_animation(builder.build(), "test.movala");
}

Animation read_ok(const MovalaBuilder& builder) {
    auto animation = read(builder);
    // The failure carries the reader's message, so that a failed test shows why the file was
    // refused.
    if (!animation) ADD_FAILURE() << animation.error().message;
    return std::move(animation).value();
}

kadrun::Error read_error(const MovalaBuilder& builder) {
    auto animation = read(builder);
    // An unexpected success still has to return an error; an Io error with an empty message lets
    // the caller's checks keep running, where they then fail visibly.
    if (animation) {
        ADD_FAILURE() << "read succeeded";
        return kadrun::make_error(kadrun::ErrorKind::Io, "");
    }
    return std::move(animation).error();
}

// One key in each of the three channels, all at the same frame; with all three key flags set, such
// a bone yields three curves in the order translation, rotation, scale.
MovalaBone bone_with_keys(std::string name, std::uint32_t frame) {
    return std::move(MovalaBone(std::move(name))
                         .translation(frame, 1, 2, 3)
                         .rotation(frame, 0.1f, 0.2f, 0.3f, 0.9f)
                         .scale(frame, 1, 1, 1));
}

// Copies the keyframes into a std::vector, so that they can be compared with a vector literal.
std::vector<Keyframe> keys_of(const Curve& curve) { return {curve.keyframes.begin(), curve.keyframes.end()}; }

std::vector<std::uint32_t> frames_of(const Curve& curve) {
    std::vector<std::uint32_t> frames;
    for (const Keyframe& keyframe : curve.keyframes) frames.push_back(keyframe.frame);
    return frames;
}

// The ten preamble bytes carry no meaning for the reader. The curves come out per bone in the
// order translation, rotation, scale, and each curve keeps its keys in the order they appear in
// the file.
TEST(MovalaReader, ReadsTheHeaderAndEveryKeyBlock) {
    MovalaBuilder builder;
    builder.preamble("anything!!").framerate(24.5f).looping(true).frame_count(100).data_flags(data::all_keys);
    builder.bone(MovalaBone("hip")
                     .translation(0, 1, 2, 3)
                     .translation(50, 4, 5, 6)
                     .rotation(7, 0.5f, -0.5f, 0.25f, 1)
                     .scale(99, 2, 3, 4)
                     .skipped(0xEE));
    const Animation animation = read_ok(builder);
    EXPECT_EQ(animation.framerate, 24.5f);
    EXPECT_TRUE(animation.looping);
    ASSERT_EQ(animation.curves.size(), 3u);
    const Curve& translation = animation.curves[0];
    EXPECT_EQ(translation.name, "hip");
    EXPECT_EQ(translation.attribute, CurveAttribute::Translation);
    EXPECT_EQ(keys_of(translation), (std::vector<Keyframe>{{0, KeyframeValue::of_vector3({1, 2, 3})},
                                                             {50, KeyframeValue::of_vector3({4, 5, 6})}}));
    EXPECT_EQ(animation.curves[1].attribute, CurveAttribute::Rotation);
    EXPECT_EQ(keys_of(animation.curves[1]),
              (std::vector<Keyframe>{{7, KeyframeValue::of_quaternion({0.5f, -0.5f, 0.25f, 1})}}));
    EXPECT_EQ(animation.curves[2].attribute, CurveAttribute::Scale);
    EXPECT_EQ(keys_of(animation.curves[2]), (std::vector<Keyframe>{{99, KeyframeValue::of_vector3({2, 3, 4})}}));
    EXPECT_TRUE(animation.curve_mode_overrides.empty());
}

TEST(MovalaReader, FrameCountDecidesTheWidthOfKeyCountsFramesAndNoteFrames) {
    // Each count sits on one side of a boundary where sized_index_width changes: 255/256 moves
    // from 1 to 2 bytes, and 65535/65536 moves from 2 to 4. Last is the largest frame that has to
    // fit, so it is 0 when there are no frames.
    for (const std::uint32_t frame_count : {0u, 255u, 256u, 65535u, 65536u, 4000000000u}) {
        const std::uint32_t last = frame_count == 0 ? 0 : frame_count - 1;
        MovalaBuilder builder;
        builder.frame_count(frame_count).data_flags(data::all_keys | data::notes).note(last, "end");
        // Frames 1 and last are stored out of order, and the test expects them back in file order,
        // not sorted.
        builder.bone(MovalaBone("a").translation(last, 1, 2, 3).translation(1, 4, 5, 6));
        builder.bone(MovalaBone("b").scale(last, 7, 8, 9));
        const Animation animation = read_ok(builder);
        ASSERT_EQ(animation.curves.size(), 3u) << frame_count;
        EXPECT_EQ(frames_of(animation.curves[0]), (std::vector<std::uint32_t>{last, 1})) << frame_count;
        EXPECT_EQ(animation.curves[1].name, "b");
        EXPECT_EQ(keys_of(animation.curves[1]),
                  (std::vector<Keyframe>{{last, KeyframeValue::of_vector3({7, 8, 9})}}))
            << frame_count;
        // Note curves follow all the bone curves.
        EXPECT_EQ(animation.curves[2].name, "end");
        EXPECT_EQ(frames_of(animation.curves[2]), (std::vector<std::uint32_t>{last})) << frame_count;
    }
}

TEST(MovalaReader, BoneCountDecidesTheWidthOfModifierBoneIndices) {
    // The last valid index, bone_count - 1, is the largest value the index width has to hold; for
    // example, 255 bones still need only one byte, while 256 bones need two.
    for (const std::uint32_t bone_count : {255u, 256u, 65535u, 65536u}) {
        MovalaBuilder builder;
        for (std::uint32_t i = 0; i < bone_count; ++i) builder.bone(MovalaBone(""));
        builder.modifier(bone_count - 1, 0).modifier(0, 1);
        Animation animation = read_ok(builder);
        ASSERT_EQ(animation.curve_mode_overrides.size(), 2u) << bone_count;
        EXPECT_EQ(animation.curve_mode_overrides[0].mode, CurveMode::Absolute) << bone_count;
        EXPECT_EQ(animation.curve_mode_overrides[1].mode, CurveMode::Layered) << bone_count;
        // The bones have no keys, so the overrides are the only output and no curves are made.
        EXPECT_TRUE(animation.curves.empty());
    }
}

TEST(MovalaReader, AnimationTypeDecidesTheCurveModes) {
    const struct {
        std::uint8_t type;
        CurveMode translation, rotation, scale;
    } cases[] = {
        {0, CurveMode::Absolute, CurveMode::Absolute, CurveMode::Absolute},
        {1, CurveMode::Layered, CurveMode::Layered, CurveMode::Layered},
        {2, CurveMode::Relative, CurveMode::Absolute, CurveMode::Absolute},
        {3, CurveMode::Absolute, CurveMode::Absolute, CurveMode::Absolute},
        {255, CurveMode::Absolute, CurveMode::Absolute, CurveMode::Absolute},
    };
    for (const auto& c : cases) {
        MovalaBuilder builder;
        builder.animation_type(c.type).data_flags(data::all_keys).bone(bone_with_keys("b", 1));
        const Animation animation = read_ok(builder);
        ASSERT_EQ(animation.curves.size(), 3u);
        EXPECT_EQ(animation.curves[0].mode, c.translation) << int(c.type);
        EXPECT_EQ(animation.curves[1].mode, c.rotation) << int(c.type);
        EXPECT_EQ(animation.curves[2].mode, c.scale) << int(c.type);
    }
}

TEST(MovalaReader, ModifierTypeDecidesTheOverrideMode) {
    const struct {
        std::uint8_t type;
        CurveMode mode;
    } cases[] = {
        {0, CurveMode::Absolute}, {1, CurveMode::Layered}, {2, CurveMode::Relative},
        {3, CurveMode::Relative}, {200, CurveMode::Relative},
    };
    MovalaBuilder builder;
    builder.bone(MovalaBone("root")).bone(MovalaBone("spine"));
    for (const auto& c : cases) builder.modifier(1, c.type);
    const Animation animation = read_ok(builder);
    ASSERT_EQ(animation.curve_mode_overrides.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& o = animation.curve_mode_overrides[i];
        EXPECT_EQ(o.name, "spine");
        EXPECT_EQ(o.mode, cases[i].mode) << int(cases[i].type);
        // Every override affects translations only, whatever its type.
        EXPECT_TRUE(o.override_translations);
        EXPECT_FALSE(o.override_rotations);
        EXPECT_FALSE(o.override_scales);
    }
}

TEST(MovalaReader, AModifierOfAMissingBoneIsAnError) {
    MovalaBuilder builder;
    builder.bone(MovalaBone("only")).modifier(0, 0).modifier(1, 0);
    const kadrun::Error error = read_error(builder);
    EXPECT_EQ(error.kind, kadrun::ErrorKind::InvalidData);
    // Header, "only\0", the first record: the second index sits at byte 43.
    EXPECT_EQ(error.offset, 43u);
    EXPECT_EQ(error.message, "bone 1 does not exist (1 bones) while reading bone index of modifier 1");

    MovalaBuilder no_bones;
    // With no bones, even index 0 refers to a missing bone.
    no_bones.modifier(0, 0);
    EXPECT_EQ(read_error(no_bones).kind, kadrun::ErrorKind::InvalidData);
}

TEST(MovalaReader, DataFlagsChooseTheBlocksAndZeroKeyCountsMakeNoCurves) {
    {
        MovalaBuilder builder;
        // A bone whose key counts are all zero makes no curves, so every curve comes from "full".
        builder.data_flags(data::all_keys).bone(MovalaBone("empty")).bone(bone_with_keys("full", 2));
        const Animation animation = read_ok(builder);
        ASSERT_EQ(animation.curves.size(), 3u);
        for (const Curve& curve : animation.curves) EXPECT_EQ(curve.name, "full");
    }
    {
        MovalaBuilder builder;  // translation only: rotation and scale keys stay out of the file
        builder.data_flags(data::translations).bone(bone_with_keys("a", 1)).bone(MovalaBone("none"));
        builder.bone(bone_with_keys("c", 3));
        const Animation animation = read_ok(builder);
        ASSERT_EQ(animation.curves.size(), 2u);
        EXPECT_EQ(animation.curves[0].name, "a");
        EXPECT_EQ(animation.curves[1].name, "c");
        for (const Curve& curve : animation.curves) EXPECT_EQ(curve.attribute, CurveAttribute::Translation);
    }
    {
        MovalaBuilder builder;  // the ignored flag bits read nothing
        // These bits select no blocks, so no key blocks are read and no curves are made.
        builder.data_flags(0xB8).bone(bone_with_keys("a", 1));
        EXPECT_TRUE(read_ok(builder).curves.empty());
    }
}

TEST(MovalaReader, GroupsNotesByTextInTheOrderOfFirstAppearance) {
    MovalaBuilder builder;
    builder.frame_count(30).data_flags(data::translations | data::notes).bone(bone_with_keys("b", 0));
    // Grouping compares exact text, so "Step" is kept apart from "step". Curves are ordered by
    // where each text first appears, and frames keep their order in the file, so "jump" holds 20
    // before 1.
    builder.note(3, "step").note(20, "jump").note(10, "step").note(25, "Step").note(1, "jump");
    const Animation animation = read_ok(builder);
    ASSERT_EQ(animation.curves.size(), 4u);
    EXPECT_EQ(animation.curves[0].attribute, CurveAttribute::Translation);
    const struct {
        std::string text;
        std::vector<std::uint32_t> frames;
    } expected[] = {{"step", {3, 10}}, {"jump", {20, 1}}, {"Step", {25}}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // Index 0 is the bone's translation curve; the note curves follow it.
        const Curve& curve = animation.curves[i + 1];
        EXPECT_EQ(curve.name, expected[i].text);
        EXPECT_EQ(curve.attribute, CurveAttribute::Notification);
        EXPECT_EQ(curve.mode, CurveMode::Absolute);
        EXPECT_EQ(frames_of(curve), expected[i].frames);
        for (const Keyframe& keyframe : curve.keyframes) EXPECT_EQ(keyframe.value, KeyframeValue::none());
    }
}

TEST(MovalaReader, NotesNeedBothTheFlagAndACount) {
    MovalaBuilder flag_without_count;
    // The flag is set but the count is zero, so no note records are read.
    flag_without_count.data_flags(data::notes).note(1, "ignored").note_count_claim(0);
    EXPECT_TRUE(read_ok(flag_without_count).curves.empty());

    MovalaBuilder count_without_flag;  // the note records are not written either
    // Without the flag, the note count alone reads nothing.
    count_without_flag.data_flags(0).note(1, "x").note(2, "y").note(3, "z").note(4, "w");
    EXPECT_TRUE(read_ok(count_without_flag).curves.empty());
}

TEST(MovalaReader, ReadsTheBlendShapeBlock) {
    MovalaBuilder builder;
    builder.data_flags(data::translations | data::notes).bone(bone_with_keys("b", 0)).note(2, "n");
    // "unused" has no keys, so it makes no curve; frame 70000 shows that blend-shape frames are
    // not limited to two bytes.
    builder.blend_shape(MovalaBlendShape("smile").key(4, 0.5f, 7, 9).key(70000, 1));
    builder.blend_shape(MovalaBlendShape("unused"));
    builder.blend_shape(MovalaBlendShape("blink").key(1, 0.25f));
    // Bytes after the blend-shape block are not read.
    builder.trailing("ignored trailing bytes");
    const Animation animation = read_ok(builder);
    ASSERT_EQ(animation.curves.size(), 4u);
    EXPECT_EQ(animation.curves[1].attribute, CurveAttribute::Notification);
    const Curve& smile = animation.curves[2];
    EXPECT_EQ(smile.name, "smile");
    EXPECT_EQ(smile.attribute, CurveAttribute::BlendShape);
    EXPECT_EQ(smile.mode, CurveMode::Absolute);
    EXPECT_EQ(keys_of(smile), (std::vector<Keyframe>{{4, KeyframeValue::of_float(0.5f)},
                                                       {70000, KeyframeValue::of_float(1)}}));
    EXPECT_EQ(animation.curves[3].name, "blink");
    EXPECT_EQ(keys_of(animation.curves[3]), (std::vector<Keyframe>{{1, KeyframeValue::of_float(0.25f)}}));
}

TEST(MovalaReader, AnythingButACompleteSignatureEndsTheFile) {
    auto base = [] {
        MovalaBuilder builder;
        builder.data_flags(data::translations).bone(bone_with_keys("b", 0));
        return builder;
    };
    // The offset at which the blend-shape block would start after the same bone data; the cut
    // signature below keeps only its first seven bytes.
    const std::size_t block = base().with_blend_block().sections().blend_block;
    std::vector<MovalaBuilder> endings;
    endings.push_back(base());                                              // absent
    endings.push_back(base().trailing("ZVBlen"));                           // short
    endings.push_back(base().trailing("ZVBlend\n").truncate_at(block + 7)); // cut signature
    endings.push_back(base().blend_signature("ZVBlend\r"));                 // wrong signature
    endings.push_back(base().blend_signature("zvblend\n"));                 // letter case matters
    // Blend-shape data follows a signature that does not match, and it is ignored in the same way
    // as the other endings.
    endings.back().blend_shape(MovalaBlendShape("s").key(1, 1));
    for (std::size_t i = 0; i < endings.size(); ++i) {
        const Animation animation = read_ok(endings[i]);
        ASSERT_EQ(animation.curves.size(), 1u) << i;
        EXPECT_EQ(animation.curves[0].attribute, CurveAttribute::Translation) << i;
    }
}

TEST(MovalaReader, FailuresInsideTheBlendShapeBlockAreErrors) {
    MovalaBuilder empty_block;  // the signature alone: the name count is missing
    // With no bones, the block starts right after the header. Cutting the file after the 8
    // signature bytes leaves the name count unreadable, and once the signature has matched, that
    // is an error rather than the end of the file.
    empty_block.with_blend_block().truncate_at(MovalaBuilder::header_size + 8);
    EXPECT_EQ(read_error(empty_block).kind, kadrun::ErrorKind::UnexpectedEof);

    MovalaBuilder bad_name;
    bad_name.blend_shape(MovalaBlendShape("sm\xC0\xAFile").key(1, 1));
    EXPECT_EQ(read_error(bad_name).kind, kadrun::ErrorKind::InvalidData);

    MovalaBuilder no_names;
    no_names.with_blend_block();
    // A block with a name count of zero is valid and makes no curves.
    EXPECT_TRUE(read_ok(no_names).curves.empty());
}

TEST(MovalaReader, NamesMustBeValidUtf8) {
    MovalaBuilder bone;
    bone.bone(MovalaBone("hip\xFF"));
    const kadrun::Error bone_error = read_error(bone);
    EXPECT_EQ(bone_error.kind, kadrun::ErrorKind::InvalidData);
    // The offset is where the name starts, not where the bad byte is: the first bone name begins
    // right after the 36-byte header.
    EXPECT_EQ(bone_error.offset, 36u);
    EXPECT_EQ(bone_error.message, "invalid UTF-8 while reading bone name 0");

    MovalaBuilder note;
    note.data_flags(data::notes).note(1, "ok").note(2, "\xED\xA0\x80");  // an encoded surrogate
    EXPECT_EQ(read_error(note).kind, kadrun::ErrorKind::InvalidData);

    MovalaBuilder names;  // an empty name and a multi-byte one are fine
    // The empty name and the multi-byte name each have one translation curve, so the empty name
    // shows that an empty string is still a name.
    names.data_flags(data::translations).bone(bone_with_keys("", 1)).bone(bone_with_keys("Hüfte", 2));
    const Animation animation = read_ok(names);
    ASSERT_EQ(animation.curves.size(), 2u);
    EXPECT_EQ(animation.curves[0].name, "");
    EXPECT_EQ(animation.curves[1].name, "Hüfte");
}

TEST(MovalaReader, CountsThatTheFileCannotHoldFailAtOnce) {
    const struct {
        const char* label;
        MovalaBuilder builder;
    } cases[] = {
        {"bones", MovalaBuilder().bone_count_claim(4000000000u).trailing("abcd")},
        {"notes", MovalaBuilder().data_flags(data::notes).note_count_claim(4000000000u).trailing("abcd")},
        {"keys", MovalaBuilder().frame_count(70000).data_flags(data::translations).bone(MovalaBone("b"))
                     .overwrite(MovalaBuilder::header_size + 3, "\xFF\xFF\xFF\xFF")},
        {"blend names", MovalaBuilder().with_blend_block().blend_name_count_claim(UINT64_MAX)},
        {"blend keys", MovalaBuilder().blend_shape(MovalaBlendShape("s").key(1, 1))
                           .overwrite(MovalaBuilder::header_size + 8 + 8 + 2, "\xFF\xFF\xFF\x7F")},
    };
    for (const auto& c : cases) {
        const kadrun::Error error = read_error(c.builder);
        EXPECT_EQ(error.kind, kadrun::ErrorKind::UnexpectedEof) << c.label << ": " << error.message;
    }
    // The 40-byte file of the bones case.
    EXPECT_EQ(cases[0].builder.build().size(), 40u);
}

TEST(MovalaReader, IgnoresTheUninterpretedHeaderBytes) {
    auto build = [](std::string_view preamble, std::string_view gaps) {
        MovalaBuilder builder;
        builder.preamble(preamble).data_flags(data::translations).bone(bone_with_keys("b", 1));
        // The preamble and the three bytes at 13 and at 29 are overwritten with zeros in one file
        // and with other bytes in the other; identical keys show that the reader does not
        // interpret them.
        builder.overwrite(13, gaps).overwrite(29, gaps);
        return read_ok(builder);
    };
    const Animation zeros = build(std::string(10, '\0'), std::string(3, '\0'));
    const Animation noise = build("\xFF\x01garbage!", "\xAA\xBB\xCC");
    ASSERT_EQ(zeros.curves.size(), 1u);
    ASSERT_EQ(noise.curves.size(), 1u);
    EXPECT_EQ(zeros.curves[0].keyframes, noise.curves[0].keyframes);
}

TEST(MovalaReader, KeyBlocksLargerThanTheBufferAreReadWhole) {
    MovalaBuilder builder;
    // 5000 keys for each bone and channel make key blocks larger than the reader's buffer, so
    // whole blocks are read past its end.
    builder.frame_count(5000).data_flags(data::all_keys);
    for (int b = 0; b < 3; ++b) {
        MovalaBone bone("bone" + std::to_string(b));
        for (std::uint32_t f = 0; f < 5000; ++f) {
            const float v = static_cast<float>(f * 3 + b);
            bone.translation(f, v, v + 1, v + 2).rotation(f, v, -v, 0.5f, 1).scale(f, 1, v, 1);
        }
        builder.bone(std::move(bone));
    }
    const Animation animation = read_ok(builder);
    ASSERT_EQ(animation.curves.size(), 9u);
    for (int b = 0; b < 3; ++b) {
        // The curves come three per bone, with rotation at the middle index; checking the last key
        // and key 1234 catches data shifted anywhere inside a block.
        const Curve& rotation = animation.curves[static_cast<std::size_t>(b * 3 + 1)];
        ASSERT_EQ(rotation.keyframes.size(), 5000u);
        const float v = static_cast<float>(4999 * 3 + b);
        EXPECT_EQ(rotation.keyframes.back(), (Keyframe{4999, KeyframeValue::of_quaternion({v, -v, 0.5f, 1})}));
        EXPECT_EQ(animation.curves[static_cast<std::size_t>(b * 3)].keyframes[1234].value,
                  KeyframeValue::of_vector3({1234.0f * 3 + static_cast<float>(b), 1234.0f * 3 + static_cast<float>(b) + 1,
                                             1234.0f * 3 + static_cast<float>(b) + 2}));
    }
}

TEST(MovalaReader, AMissingFileIsAnError) {
    testing::TempFolder folder;
    // This overload takes only a path, so the failure comes from opening the file and is an Io
    // error.
    auto animation = movala::read_animation(folder.file("absent.movala"));
    ASSERT_FALSE(animation);
    EXPECT_EQ(animation.error().kind, kadrun::ErrorKind::Io);
}

}  // namespace
}  // namespace torvex
