// Read failures injected under the Formeld reader: this test program replaces read(2)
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
#include <vector>

#include "formeld.hpp"
#include "formeld_builder.hpp"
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

namespace {

using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMesh;

// A bone, a mesh of three vertices with a face and a material, and a blend shape.
FormeldBuilder sample() {
    FormeldBuilder builder;
    builder.bone(FormeldBone("root"))
        .material({.name = "m", .albedo = "a.png", .normal = "", .specular = ""})
        .blend_shape_name("lift");
    builder.mesh(FormeldMesh(1, 1).vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0}).face(0, 1, 2).material(0)
                     .blend(2, 0, {0, 0, 1}));
    return builder;
}

// Reads `bytes` through a descriptor with the given fault.
kadrun::Result<kadrun::Model> read_with_fault(const std::vector<std::byte>& bytes, ReadFault with) {
    const torvex::testing::TempFolder folder;
    const std::string path = folder.write("fault.formeld", bytes);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(descriptor, -1);
    fault = with;
    fault.descriptor = descriptor;
    auto reader = torvex::BufferedFileReader::from_descriptor(descriptor, path);
    auto result = reader ? torvex::formeld::read_model(*reader) : kadrun::Result<kadrun::Model>(reader.error());
    fault = ReadFault{};
    return result;
}

TEST(FormeldReadFailure, InterruptedReadsAreRepeated) {
    const auto model = read_with_fault(sample().build(), ReadFault{.interruptions = 3});
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->blend_shapes.size(), 1u);
}

TEST(FormeldReadFailure, AFailedReadInsideTheVerticesIsAnIoError) {
    const FormeldBuilder builder = sample();
    const auto model = read_with_fault(builder.build(), ReadFault{.fail_at = builder.sections().meshes[0] + 15});
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(model.error().message.find("read failed"), std::string::npos) << model.error().message;
}

// The end of the file where the optional block may start completes the model; a read
// that fails there does not, or blend shapes would be lost without a word.
TEST(FormeldReadFailure, AFailedReadAtTheBlendShapeProbeIsNotTheEndOfTheFile) {
    FormeldBuilder without_block = sample();
    const std::size_t block = without_block.sections().blend_block;
    without_block.truncate_at(block);
    const auto complete = read_with_fault(without_block.build(), ReadFault{});
    ASSERT_TRUE(complete) << complete.error().message;
    EXPECT_TRUE(complete->blend_shapes.empty());

    for (const std::uint64_t fail_at : {block, block + 3}) {
        const auto model = read_with_fault(sample().build(), ReadFault{.fail_at = fail_at});
        ASSERT_FALSE(model) << fail_at;
        EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io) << fail_at;
        EXPECT_NE(model.error().message.find("blend-shape signature"), std::string::npos) << model.error().message;
    }
}

}  // namespace
