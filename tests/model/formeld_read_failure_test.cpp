// Read failures injected under the Formeld reader (see read_fault.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formeld.hpp"
#include "formeld_builder.hpp"
#include "read_fault.hpp"
#include "temp_folder.hpp"

namespace {

using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMesh;
using torvex::testing::ReadFault;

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
    return torvex::testing::read_with_fault(path, with, [&](int descriptor) {
        auto reader = torvex::BufferedFileReader::from_descriptor(descriptor, path);
        return reader ? torvex::formeld::read_model(*reader) : kadrun::Result<kadrun::Model>(reader.error());
    });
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
