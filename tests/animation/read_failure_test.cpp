// Read failures injected under the Movala reader through a source that fails on cue.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "faulty_source.hpp"
#include "movala_builder.hpp"
#include "torvex/movala.hpp"

namespace torvex {
namespace {

using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
using testing::SourceFaults;

// One bone over ten frames with translation, rotation and scale keys; the first test expects three
// curves from it.
MovalaBuilder sample() {
    MovalaBuilder builder;
    builder.frame_count(10).data_flags(fixtures::movala_data::all_keys);
    builder.bone(MovalaBone("hip").translation(0, 1, 2, 3).rotation(1, 0, 0, 0, 1).scale(2, 1, 1, 1));
    return builder;
}

// Each call builds a fresh faulty reader over the given bytes; an empty SourceFaults gives the
// reference read.
kadrun::Result<kadrun::Animation> read_with_fault(const std::vector<std::byte>& bytes, SourceFaults faults) {
    BufferedFileReader reader = testing::faulty_reader(bytes, faults, "fault.movala");
    return movala::read_animation(reader);
}

TEST(MovalaReadFailure, InterruptedAndShortReadsAreRepeated) {
    const auto bytes = sample().build();
    const auto plain = read_with_fault(bytes, SourceFaults{});
    // Three interruptions and reads of at most 7 bytes must still give the same keyframes, curve
    // by curve, as the read without faults.
    const auto animation = read_with_fault(bytes, SourceFaults{.interruptions = 3, .longest_read = 7});
    ASSERT_TRUE(plain) << plain.error().message;
    ASSERT_TRUE(animation) << animation.error().message;
    ASSERT_EQ(animation->curves.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(animation->curves[i].keyframes, plain->curves[i].keyframes) << i;
}

TEST(MovalaReadFailure, AFailedReadInsideTheKeysIsAnIoError) {
    const MovalaBuilder builder = sample();
    // fail_at is a byte offset taken from the builder's section layout; here it falls 3 bytes into
    // the bone keys.
    const auto animation = read_with_fault(builder.build(), SourceFaults{.fail_at = builder.sections().bone_keys + 3});
    ASSERT_FALSE(animation);
    EXPECT_EQ(animation.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(animation.error().message.find("read failed"), std::string::npos) << animation.error().message;
}

// The end of the file where the optional block may start completes the animation; a
// read that fails there does not.
TEST(MovalaReadFailure, AFailedReadAtTheBlendShapeProbeIsNotTheEndOfTheFile) {
    const MovalaBuilder builder = sample();
    const auto bytes = builder.build();
    // The file reads cleanly without faults, so the failure below comes only from the injected
    // fault.
    ASSERT_TRUE(read_with_fault(bytes, SourceFaults{}));
    // A failure right at blend_block, where the optional block may begin, must come back as an Io
    // error that names the signature, not as a clean end of file.
    const auto animation = read_with_fault(bytes, SourceFaults{.fail_at = builder.sections().blend_block});
    ASSERT_FALSE(animation);
    EXPECT_EQ(animation.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(animation.error().message.find("blend-shape signature"), std::string::npos) << animation.error().message;
}

}  // namespace
}  // namespace torvex
