/*
 * Guards the shipped crate.formeld sample in two ways. It must match the generator's output byte
 * for byte, and when read it must produce a model with skeleton, material textures, a mesh with
 * colours, UVs and weights, and blend shapes.
 */
#include <gtest/gtest.h>

#include <string>

#include "crate_example.hpp"
#include "torvex/formeld.hpp"
#include "temp_folder.hpp"

namespace {

const std::string sample_path = std::string(TORVEX_SOURCE_DIR) + "/examples/crate.formeld";

// The shipped file is what the generator writes today; rerun make_examples examples
// after changing the sample.
TEST(CrateExampleTest, ShippedFileMatchesTheGenerator) {
    // Compares raw bytes, so any change to the generator fails here until the sample is
    // regenerated.
    EXPECT_EQ(torvex::testing::read_file(sample_path), torvex::examples::crate_formeld().build());
}

TEST(CrateExampleTest, SampleHasEverySection) {
    const auto model = torvex::formeld::read_model(sample_path);
    ASSERT_TRUE(model) << model.error().message;
    EXPECT_EQ(model->skeleton.bones.size(), 2u);
    ASSERT_EQ(model->materials.size(), 1u);
    EXPECT_EQ(model->materials[0].textures.size(), 3u);
    ASSERT_EQ(model->meshes.size(), 1u);
    const kadrun::Mesh& mesh = model->meshes[0];
    // These counts pin the sample's contents. After a deliberate change to the generator they must
    // be updated together with the shipped file.
    EXPECT_EQ(mesh.vertices.vertex_count(), 24u);
    EXPECT_EQ(mesh.vertices.uv_layers(), 1u);
    EXPECT_EQ(mesh.vertices.maximum_influence(), 2u);
    EXPECT_TRUE(mesh.vertices.colors());
    EXPECT_EQ(mesh.faces.face_count(), 12u);
    EXPECT_EQ(mesh.material_indices, kadrun::MaterialIndices{0});
    EXPECT_EQ(model->blend_shapes.size(), 2u);
}

}  // namespace
