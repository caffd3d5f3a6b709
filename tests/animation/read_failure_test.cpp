// Read failures injected under the Movala reader (see read_fault.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "movala.hpp"
#include "movala_builder.hpp"
#include "read_fault.hpp"
#include "temp_folder.hpp"

namespace torvex {
namespace {

using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
using testing::ReadFault;

MovalaBuilder sample() {
    MovalaBuilder builder;
    builder.frame_count(10).data_flags(fixtures::movala_data::all_keys);
    builder.bone(MovalaBone("hip").translation(0, 1, 2, 3).rotation(1, 0, 0, 0, 1).scale(2, 1, 1, 1));
    return builder;
}

// Reads `bytes` through a descriptor with the given fault.
kadrun::Result<kadrun::Animation> read_with_fault(const std::vector<std::byte>& bytes, ReadFault with) {
    const testing::TempFolder folder;
    const std::string path = folder.write("fault.movala", bytes);
    return testing::read_with_fault(path, with, [&](int descriptor) {
        auto reader = BufferedFileReader::from_descriptor(descriptor, path);
        return reader ? movala::read_animation(*reader) : kadrun::Result<kadrun::Animation>(reader.error());
    });
}

TEST(MovalaReadFailure, InterruptedReadsAreRepeated) {
    const auto animation = read_with_fault(sample().build(), ReadFault{.interruptions = 3});
    ASSERT_TRUE(animation) << animation.error().message;
    EXPECT_EQ(animation->curves.size(), 3u);
}

TEST(MovalaReadFailure, AFailedReadInsideTheKeysIsAnIoError) {
    const MovalaBuilder builder = sample();
    const auto animation = read_with_fault(builder.build(), ReadFault{.fail_at = builder.sections().bone_keys + 3});
    ASSERT_FALSE(animation);
    EXPECT_EQ(animation.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(animation.error().message.find("read failed"), std::string::npos) << animation.error().message;
}

// The end of the file where the optional block may start completes the animation; a
// read that fails there does not.
TEST(MovalaReadFailure, AFailedReadAtTheBlendShapeProbeIsNotTheEndOfTheFile) {
    const MovalaBuilder builder = sample();
    const auto bytes = builder.build();
    ASSERT_TRUE(read_with_fault(bytes, ReadFault{}));
    const auto animation = read_with_fault(bytes, ReadFault{.fail_at = builder.sections().blend_block});
    ASSERT_FALSE(animation);
    EXPECT_EQ(animation.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(animation.error().message.find("blend-shape signature"), std::string::npos) << animation.error().message;
}

}  // namespace
}  // namespace torvex
