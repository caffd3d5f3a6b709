// The committed sample must be what its generator builds, and must convert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "torvex/movala.hpp"
#include "nexa_file_check.hpp"
#include "routes.hpp"
#include "temp_folder.hpp"
#include "walk_example.hpp"

namespace torvex {
namespace {

const std::string committed_sample = std::string(TORVEX_SOURCE_DIR) + "/examples/walk.movala";

TEST(WalkExample, CommittedFileMatchesItsGenerator) {
    EXPECT_EQ(testing::read_file(committed_sample), examples::walk_movala().build())
        << "regenerate with: make_examples examples";
}

TEST(WalkExample, ReadsAndConverts) {
    auto animation = movala::read_animation(committed_sample);
    ASSERT_TRUE(animation) << animation.error().message;
    EXPECT_TRUE(animation->looping);
    // Pelvis translation and rotation, two thigh rotations, head scale, two note texts, blink.
    EXPECT_EQ(animation->curves.size(), 8u);
    EXPECT_EQ(animation->curve_mode_overrides.size(), 1u);

    testing::TempFolder folder;
    const std::string copy = folder.write("walk.movala", testing::read_file(committed_sample));
    const auto result = convert_animation(copy, 1.0f);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"walk.movala", "walk.nexa"}));
    EXPECT_TRUE(testing::passes_nexa_check(folder.file("walk.nexa")));
}

}  // namespace
}  // namespace torvex
