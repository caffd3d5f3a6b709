/*
 * Checks nexa_output_path against a table of paths, each row run as its own parameterized case.
 * The rows show the last component's extension replaced by nexa or added when absent. Trailing
 * slashes and a trailing dot component are dropped first, and dot-only components, the root and
 * the empty path come back unchanged.
 */
#include <gtest/gtest.h>

#include "kadrun/nexa_node.hpp"

namespace {

struct OutputPathCase {
    const char* source;
    const char* expected;
};

class NexaOutputPath : public testing::TestWithParam<OutputPathCase> {};

TEST_P(NexaOutputPath, ReplacesTheExtensionOfTheLastComponent) {
    // The streamed source names the failing row, which the parameter index alone would not show.
    EXPECT_EQ(kadrun::nexa_output_path(GetParam().source), GetParam().expected) << "source: " << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NexaOutputPath,
    testing::Values(OutputPathCase{"walk.movala", "walk.nexa"}, OutputPathCase{"dir/x.movala", "dir/x.nexa"},
                    OutputPathCase{"dir/x", "dir/x.nexa"}, OutputPathCase{"dir/.hidden", "dir/.hidden.nexa"},
                    OutputPathCase{"a.b.formeld", "a.b.nexa"}, OutputPathCase{"/abs/m.formeld", "/abs/m.nexa"},
                    OutputPathCase{"dir.d/x", "dir.d/x.nexa"}, OutputPathCase{"x.movala.", "x.movala.nexa"},
                    OutputPathCase{"dir/a.movala/", "dir/a.nexa"}, OutputPathCase{"dir/a.movala/.", "dir/a.nexa"},
                    OutputPathCase{"..", ".."}, OutputPathCase{"dir/..", "dir/.."}, OutputPathCase{"/", "/"},
                    OutputPathCase{"", ""}, OutputPathCase{".", "."}));

}  // namespace
