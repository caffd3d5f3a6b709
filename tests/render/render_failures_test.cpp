// What nexa-render says and returns for files it cannot draw and for wrong command lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "child_process.hpp"

#include "render_test_support.hpp"
#include "temp_folder.hpp"

#if defined(__SANITIZE_ADDRESS__)
// Set when GCC predefines __SANITIZE_ADDRESS__; the Clang branch below reaches the same macro
// through __has_feature, and only the memory-cap test reads it.
#define RENDER_TESTS_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RENDER_TESTS_UNDER_ASAN 1
#endif
#endif

namespace torvex::render_tests {
namespace {

using namespace torvex::testing;

// Three vertices, so only indices 0 to 2 are valid: callers pass {0, 1, 2} for a drawable mesh,
// {0, 1, 3} to name a vertex that does not exist, or {0, 1} to leave a partial triangle.
ExpectedNode triangle_mesh(std::vector<std::uint8_t> faces) {
    return {"mesh", nexa_root_hash + 2,
            {vectors<3>("vp", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), bytes_of("f", std::move(faces))},
            {}};
}

// Every scene given here becomes the children of one root node, and the result is the encoded
// file's bytes, ready for scratch_.write.
std::vector<std::byte> tree(std::vector<ExpectedNode> scene) {
    return encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, std::move(scene)}}).bytes;
}

// SetUp stops each test when render_tool() is empty, so no test runs without the program; scratch_
// is the folder that inputs and pictures are written to.
class RenderFailures : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(render_tool().empty()) << "NEXA_RENDER_BINARY is not set"; }
    ChildRun render(const std::vector<std::string>& args) {
        return run_process(render_tool(), args);
    }
    testing::TempFolder scratch_;
};

// Each broken file is drawn together with a good one, so the test checks that a failure is
// reported and the run still goes on to the next file.
TEST_F(RenderFailures, UnreadableFilesGiveOneLineAndStatusOneWhileTheOthersAreDrawn) {
    const auto good = tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1, 2})}}});
    auto cut = good;
    // Dropping the last three bytes leaves the face property with nothing; the expected message
    // below holds that its three bytes were the last in the file.
    cut.resize(good.size() - 3);
    const struct {
        const char* name;
        std::vector<std::byte> bytes;
        const char* message;  // what follows "FILE: offset "
    } cases[] = {
        {"empty.nexa", {}, "0: the file is 0 bytes long, shorter than the 16-byte header"},
        {"text.nexa", std::vector<std::byte>(40, std::byte{'x'}), "0: the magic is \"xxxx\", expected \"nexa\""},
        {"cut.nexa", cut, "[0-9]+: root/modl/mesh\\[0\\]: property \"f\": 3 Byte values need 3 bytes, only 0 remain"},
        {"empty-model.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {}}}),
         "40: root/modl: the model has neither triangles nor bones to draw"},
        {"far-vertex.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1, 3})}}}),
         "[0-9]+: root/modl/mesh\\[0\\]: property \"f\" names vertex 3, but the mesh has 3 vertices"},
        {"loose-index.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1})}}}),
         "[0-9]+: root/modl/mesh\\[0\\]: property \"f\" holds 2 vertex indices, not a whole number of triangles"},
        {"no-scene.nexa", tree({}), "16: root: the file holds neither a model"},
    };
    // Written once and named second on every command line, so each case's standard output must
    // list only good.png.
    const std::string drawable = scratch_.write("good.nexa", good);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch_.write(c.name, c.bytes);
        const auto result = render({path, drawable});
        EXPECT_EQ(result.exit_status, 1);
        // Messages with offsets that depend on the encoded layout use [0-9]+, while header, root
        // and model errors have fixed offsets 0, 16 and 40.
        EXPECT_TRUE(std::regex_search(result.err, std::regex("^" + path + ": offset " + c.message)))
            << result.err;
        // Exactly one newline proves the failure is a single line, not a message followed by more
        // output.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.out, scratch_.file("good.png") + "\n");
        std::string picture = path;
        // The last five characters are ".nexa", so "cut.nexa" becomes "cut.png", the picture that
        // must not exist.
        picture.replace(picture.size() - 5, 5, ".png");
        EXPECT_FALSE(std::filesystem::exists(picture)) << "a picture was written for a file that could not be drawn";
    }
    // A file that cannot be opened gives the path and the system's error text, with no offset.
    const auto missing = render({scratch_.file("missing.nexa")});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, scratch_.file("missing.nexa") + ": No such file or directory\n");
}

// A valid model too large for the memory that the program may take: the file is read
// whole, so drawing it needs more than the cap. That is one file that cannot be drawn,
// said in one line, not an abort; the next file is still drawn.
TEST_F(RenderFailures, AModelTooLargeForMemoryIsAFileThatCannotBeDrawn) {
#if defined(RENDER_TESTS_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space, so the program cannot start "
                    "under an address-space cap";
#endif
    constexpr std::size_t cap = std::size_t{32} << 20;
    // 3 << 20 corners of three floats is 3,145,728 × 12 = 37,748,736 bytes, above the
    // 33,554,432-byte cap, as the assertion below checks on the written file.
    std::vector<std::array<float, 3>> corners(std::size_t{3} << 20, {0.5f, 0.25f, 0.125f});
    // Corners 1 and 2 differ from the repeated corner 0, so triangle 0, 1, 2 has area and the
    // model is valid, failing only for its size.
    corners[1] = {1, 0, 0}, corners[2] = {0, 1, 0};
    const ExpectedNode mesh{"mesh", nexa_root_hash + 2, {vectors<3>("vp", std::move(corners)), bytes_of("f", {0, 1, 2})}, {}};
    const std::string large = scratch_.write("large.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {mesh}}}));
    ASSERT_GT(std::filesystem::file_size(large), cap);
    const std::string small =
        scratch_.write("small.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1, 2})}}}));

    testing::ChildSetup setup;
    setup.program = render_tool();
    setup.arguments = {large, small};
    setup.environment = testing::current_environment();
    // The address-space limit applies to the child only; the current environment is passed so the
    // program starts as in the other tests.
    setup.address_space_bytes = cap;
    const ChildRun result = testing::run_child(setup);
    // Checked before the status so that a child ended some other way than by exiting, such as an
    // abort, fails here with its description.
    EXPECT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exit_status, 1) << result.describe();
    EXPECT_EQ(result.err, large + ": not enough memory to draw it\n");
    EXPECT_EQ(result.out, scratch_.file("small.png") + "\n");
    EXPECT_FALSE(std::filesystem::exists(scratch_.file("large.png")));
}

// A picture that cannot be written whole (here past a file-size limit) is that file's
// failure: one line, status 1, no cut-short picture left behind, and an older picture at
// the same place kept as it was. Written to a device named by -o, the same picture
// arrives whole and the device stays.
TEST_F(RenderFailures, APictureCutShortLeavesNothingAndKeepsTheOldOne) {
    const std::string model =
        scratch_.write("model.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1, 2})}}}));
    // Forty 'o' bytes at the place the picture goes; they must survive the failed write byte for
    // byte.
    const std::string old_picture = scratch_.write("model.png", std::vector<std::byte>(40, std::byte{'o'}));
    testing::ChildSetup setup;
    setup.program = render_tool();
    setup.arguments = {model};
    setup.environment = testing::current_environment();
    setup.file_size_bytes = 100;  // well below any 512 px PNG
    const ChildRun result = testing::run_child(setup);
    EXPECT_TRUE(result.exited) << result.describe();
    EXPECT_EQ(result.exit_status, 1) << result.describe();
    // The error names the picture's path and the text for EFBIG, the error a write past the
    // file-size limit gives.
    EXPECT_EQ(result.err, old_picture + ": cannot write: " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(result.out, "");
    ASSERT_TRUE(std::filesystem::exists(old_picture)) << "the older picture is gone";
    EXPECT_EQ(read_text_file(old_picture), std::string(40, 'o'));
    std::vector<std::string> left;
    // Listing the folder after the failure shows that no partly written or temporary file was left
    // beside the two inputs.
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"model.nexa", "model.png"}));

    // A pipe named by -o gets the picture as it is written.
    const std::string pipe = scratch_.file("picture.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    std::string piped;
    // The reader must run before the render starts, because opening a FIFO for writing waits until
    // some reader opens it; joining afterwards waits for the whole picture.
    std::thread reader([&] {
        std::ifstream in(pipe, std::ios::binary);
        piped.assign(std::istreambuf_iterator<char>(in), {});
    });
    const auto to_pipe = render({model, "-o", pipe});
    reader.join();
    EXPECT_EQ(to_pipe.exit_status, 0) << to_pipe.err;
    // The eight-byte PNG signature shows the picture came through the pipe; 737 checks the pipe
    // was not replaced by a regular file.
    EXPECT_TRUE(piped.starts_with("\x89PNG\r\n\x1a\n")) << piped.size() << " bytes";
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

// Usage errors end with status 2 and a message on standard error; help, version and a good run end
// with 0 and nothing on standard error.
TEST_F(RenderFailures, CommandLine) {
    const std::string model = scratch_.write("m.nexa", tree({ExpectedNode{"modl", nexa_root_hash + 1, {}, {triangle_mesh({0, 1, 2})}}}));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;  // a regular expression for standard error
    } cases[] = {
        {{}, 2, "^nexa-render: give at least one Nexa file\nusage: nexa-render "},
        {{model, "--size", "8"}, 2, "^nexa-render: --size takes a whole number of pixels from 16 to 4096, not \"8\""},
        {{model, "--size=12x"}, 2, "--size takes a whole number"},
        {{model, "--size"}, 2, "--size needs a number of pixels"},
        {{model, "--fast"}, 2, "^nexa-render: unknown option --fast\n"},
        {{model, model, "-o", scratch_.file("one.png")}, 2, "-o names a file, but 2 files were given"},
        {{"--help"}, 0, "^$"},
        {{"--version"}, 0, "^$"},
        {{model, "--size=16", "-o", scratch_.file("small.png")}, 0, "^$"},
    };
    for (const auto& c : cases) {
        const auto result = render(c.args);
        EXPECT_EQ(result.exit_status, c.status) << result.err;
        EXPECT_TRUE(std::regex_search(result.err, std::regex(c.err))) << result.err;
    }
    // Help and version go to standard output, and the version is three dot-separated numbers
    // ending in a newline.
    EXPECT_TRUE(std::regex_search(render({"--help"}).out, std::regex("^usage: nexa-render FILE.nexa")));
    EXPECT_TRUE(std::regex_match(render({"--version"}).out, std::regex("nexa-render [0-9]+\\.[0-9]+\\.[0-9]+\n")));
    // -o naming the file being drawn leaves it alone.
    const std::string before = read_text_file(model);
    // Naming the input as the output is a failure of that file, status 1, and the input's bytes
    // stay unchanged.
    const auto onto_itself = render({model, "-o", model});
    EXPECT_EQ(onto_itself.exit_status, 1);
    EXPECT_EQ(onto_itself.err, model + ": cannot write: it is the file being drawn\n");
    EXPECT_EQ(read_text_file(model), before);

    // small.png comes from the last case of the table above, so this check depends on that loop
    // having run with --size=16, the smallest size allowed.
    const auto small = decode_png(scratch_.file("small.png"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 16);
}

}  // namespace
}  // namespace torvex::render_tests
