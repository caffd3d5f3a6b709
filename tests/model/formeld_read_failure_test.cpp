// Read failures injected under the Formeld reader through a source that fails on cue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "faulty_source.hpp"
#include "formeld_builder.hpp"
#include "torvex/formeld.hpp"

namespace {

using torvex::fixtures::FormeldBone;
using torvex::fixtures::FormeldBuilder;
using torvex::fixtures::FormeldMesh;
using torvex::testing::SourceFaults;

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

kadrun::Result<kadrun::Model> read_with_fault(const std::vector<std::byte>& bytes, SourceFaults faults) {
    torvex::BufferedFileReader reader = torvex::testing::faulty_reader(bytes, faults, "fault.formeld");
    return torvex::formeld::read_model(reader);
}

TEST(FormeldReadFailure, InterruptedAndShortReadsAreRepeated) {
    const auto bytes = sample().build();
    const auto plain = read_with_fault(bytes, SourceFaults{});
    const auto model = read_with_fault(bytes, SourceFaults{.interruptions = 3, .longest_read = 7});
    ASSERT_TRUE(plain) << plain.error().message;
    ASSERT_TRUE(model) << model.error().message;
    ASSERT_EQ(model->meshes.size(), 1u);
    EXPECT_EQ(model->meshes[0].vertices, plain->meshes[0].vertices);
    ASSERT_EQ(model->blend_shapes.size(), 1u);
    EXPECT_EQ(model->blend_shapes[0].vertex_positions, plain->blend_shapes[0].vertex_positions);
}

TEST(FormeldReadFailure, AFailedReadInsideTheVerticesIsAnIoError) {
    const FormeldBuilder builder = sample();
    const auto model = read_with_fault(builder.build(), SourceFaults{.fail_at = builder.sections().meshes[0] + 15});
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
    const auto complete = read_with_fault(without_block.build(), SourceFaults{});
    ASSERT_TRUE(complete) << complete.error().message;
    EXPECT_TRUE(complete->blend_shapes.empty());

    for (const std::uint64_t fail_at : {block, block + 3}) {
        const auto model = read_with_fault(sample().build(), SourceFaults{.fail_at = fail_at});
        ASSERT_FALSE(model) << fail_at;
        EXPECT_EQ(model.error().kind, kadrun::ErrorKind::Io) << fail_at;
        EXPECT_NE(model.error().message.find("blend-shape signature"), std::string::npos) << model.error().message;
    }
}

}  // namespace
