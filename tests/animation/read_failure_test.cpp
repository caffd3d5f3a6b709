// Read failures injected under the Movala reader: this test program replaces read(2)
// with a version that can be interrupted or fail once a given number of bytes of one
// descriptor has been delivered.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "movala.hpp"
#include "movala_builder.hpp"
#include "temp_folder.hpp"

namespace {

struct ReadFault {
    int descriptor = -1;
    std::uint64_t fail_at = std::numeric_limits<std::uint64_t>::max();
    int interruptions = 0;
    std::uint64_t delivered = 0;
};
ReadFault fault;

}  // namespace

extern "C" ssize_t read(int descriptor, void* destination, size_t size) {
    if (descriptor == fault.descriptor) {
        if (fault.interruptions > 0) {
            --fault.interruptions;
            errno = EINTR;
            return -1;
        }
        if (fault.delivered >= fault.fail_at) {
            errno = EIO;
            return -1;
        }
        size = static_cast<size_t>(std::min<std::uint64_t>(size, fault.fail_at - fault.delivered));
    }
    const auto got = static_cast<ssize_t>(::syscall(SYS_read, descriptor, destination, size));
    if (descriptor == fault.descriptor && got > 0) fault.delivered += static_cast<std::uint64_t>(got);
    return got;
}

namespace torvex {
namespace {

using fixtures::MovalaBone;
using fixtures::MovalaBuilder;

MovalaBuilder sample() {
    MovalaBuilder builder;
    builder.frame_count(10).data_flags(fixtures::movala_data::all_keys);
    builder.bone(MovalaBone("hip").translation(0, 1, 2, 3).rotation(1, 0, 0, 0, 1).scale(2, 1, 1, 1));
    return builder;
}

// Reads `bytes` through a descriptor with the given fault.
kadrun::Result<kadrun::Animation> read_with_fault(const std::vector<std::byte>& bytes, ReadFault with) {
    testing::TempFolder folder;
    const std::string path = folder.write("fault.movala", bytes);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(descriptor, -1);
    fault = with;
    fault.descriptor = descriptor;
    auto reader = BufferedFileReader::from_descriptor(descriptor, path);
    auto result = reader ? movala::read_animation(*reader) : kadrun::Result<kadrun::Animation>(reader.error());
    fault = ReadFault{};
    return result;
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
