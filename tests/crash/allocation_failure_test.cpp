// A failed memory allocation: the program prints one line on standard error and aborts at
// once, without the crash hook. Shown with a Formeld file whose (genuine, sparse) vertex
// data asks for more memory than the child's address-space cap allows.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "crash_test_support.hpp"
#include "formeld_builder.hpp"
#include "kadrun/vertex_buffer.hpp"
#include "temp_folder.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TORVEX_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEX_TEST_UNDER_ASAN 1
#endif
#endif

namespace torvex::crash_tests {
namespace {

using torvex::testing::ChildRun;
using torvex::testing::ChildSetup;
using torvex::testing::run_child;
using torvex::testing::StandardOutput;
using torvex::testing::TempFolder;
using torvex::testing::torvex_binary;

namespace fs = std::filesystem;

constexpr std::size_t address_space_cap = std::size_t{256} << 20;
// Positions only: 12 bytes a vertex in the file.
constexpr std::uint32_t vertex_count = std::uint32_t{32} << 20;
constexpr std::uint64_t file_bytes_per_vertex = 12;

// One mesh claiming `vertex_count` vertices, followed by that many zero positions; the
// file is sparse, so it takes no disk space.
fs::path write_large_model(const TempFolder& scratch) {
    const std::vector<std::byte> head =
        fixtures::FormeldBuilder{}.mesh(fixtures::FormeldMesh().vertex_count_claim(vertex_count)).build();
    const fs::path path = scratch / "large.formeld";
    write_file(path, std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
    fs::resize_file(path, head.size() + vertex_count * file_bytes_per_vertex);
    return path;
}

TEST(AllocationFailure, PrintsTheRequestedSizeAndAbortsWithoutTheHook) {
#if defined(TORVEX_TEST_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space, so the program cannot start "
                    "under an address-space cap, and its own allocator reports the failure instead";
#endif
    const TempFolder scratch;
    const fs::path model = write_large_model(scratch);
    // The reader checks the count against the file size, then allocates the columns of
    // all vertices of the mesh at once, in one block with a small header of its own.
    const std::size_t requested = std::size_t{vertex_count} * kadrun::VertexBuffer().stride();
    ASSERT_GT(requested, address_space_cap);

    ChildSetup setup;
    setup.program = torvex_binary();
    setup.arguments = {model.string()};
    setup.environment = child_environment({"HOME=" + scratch.path().string(), "NO_COLOR=1"});
    setup.address_space_bytes = address_space_cap;
    setup.umask = 022;
    const ChildRun run = run_child(setup);

    EXPECT_FALSE(run.exited) << run.describe();
    EXPECT_EQ(run.signal, SIGABRT) << run.describe();
    const std::string prefix = "memory allocation of ", suffix = " bytes failed\n";
    ASSERT_TRUE(run.err.starts_with(prefix) && run.err.ends_with(suffix)) << run.err;
    const std::string size = run.err.substr(prefix.size(), run.err.size() - prefix.size() - suffix.size());
    ASSERT_FALSE(size.empty());
    ASSERT_TRUE(std::ranges::all_of(size, [](char c) { return c >= '0' && c <= '9'; })) << run.err;
    EXPECT_GE(std::stoull(size), requested);
    EXPECT_LT(std::stoull(size), requested + 256) << "the block's header is a few dozen bytes";
    EXPECT_NE(run.out.find("• Converting \"large.formeld\""), std::string::npos) << run.describe();
    EXPECT_EQ(run.out.find("Finished with"), std::string::npos) << "the run ends at once";
    // The hook was installed (its folder exists) but was not called.
    EXPECT_TRUE(fs::is_directory(scratch / ".config/skellvane"));
    EXPECT_FALSE(fs::exists(scratch / ".config/skellvane/torvex.crash"));
}

}  // namespace
}  // namespace torvex::crash_tests
