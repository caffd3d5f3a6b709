// Hostile inputs run through the real program: counts that promise gigabytes, indices
// past their counts, inputs that are not regular files, an output path that cannot be
// written, and names as long as the system allows. Every run must end normally (exit
// status 0) within its time limit, with one failure line per file that failed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "torvex/formeld.hpp"
#include "formeld_builder.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "movala_builder.hpp"
#include "nexa_file_check.hpp"
#include "temp_folder.hpp"
#include "kadrun/nexa_check.hpp"

namespace {

namespace fs = std::filesystem;
using torvex::testing::TempFolder;

#if defined(__SANITIZE_ADDRESS__)
#define TORVEX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEX_UNDER_ASAN 1
#endif
#endif

constexpr bool under_asan =
#if defined(TORVEX_UNDER_ASAN)
    true;
#else
    false;
#endif

struct ConverterLimits {
    std::chrono::seconds timeout{30};
    // Caps the child's address space. Under AddressSanitizer, whose shadow memory needs a
    // huge address space, the cap becomes ASan's largest single allocation instead.
    std::optional<std::size_t> memory_bytes;
    // Runs the child as the unprivileged user "nobody" when the test runs as root, for
    // whom permission bits would block nothing.
    bool unprivileged = false;
};

// How the converter ended and what it printed (standard output without colour escapes:
// NO_COLOR is set).
using ConverterRun = torvex::testing::ChildRun;

// The environment of the child: ours, with plain output.
std::vector<std::string> converter_environment(const ConverterLimits& limits) {
    std::vector<std::string> environment = torvex::testing::current_environment({"NO_COLOR", "ASAN_OPTIONS"});
    environment.emplace_back("NO_COLOR=1");
    std::string asan = "ASAN_OPTIONS=";
    if (const char* inherited = std::getenv("ASAN_OPTIONS")) asan += inherited;
    if (under_asan && limits.memory_bytes) {
        // A larger allocation is reported as an error and ends the child abnormally.
        asan += ":allocator_may_return_null=0:max_allocation_size_mb=" + std::to_string(*limits.memory_bytes >> 20);
    }
    environment.push_back(asan);
    return environment;
}

// Runs the built converter with a time limit and, optionally, a cap on its memory.
ConverterRun run_converter(const std::vector<std::string>& arguments, const ConverterLimits& limits = {}) {
    torvex::testing::ChildSetup setup;
    setup.program = torvex::testing::torvex_binary();
    setup.arguments = arguments;
    setup.environment = converter_environment(limits);
    if (limits.memory_bytes && !under_asan) setup.address_space_bytes = limits.memory_bytes;
    setup.without_root = limits.unprivileged;
    setup.timeout = limits.timeout;
    setup.timeout_fails = false;
    return torvex::testing::run_child(setup);
}
using namespace torvex::fixtures;

constexpr std::size_t one_gib = std::size_t{1} << 30;

std::string failure_line_for(const std::string& name) { return "Failed to convert: \"" + name + "\""; }

std::string summary(int converted, int total) {
    return "Finished with " + std::to_string(converted) + " of " + std::to_string(total) + " assets converted";
}

void expect_normal_end(const ConverterRun& run) {
    EXPECT_FALSE(run.timed_out) << run.describe();
    EXPECT_TRUE(run.exited && run.exit_status == 0) << run.describe();
}

std::string u32_bytes(std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// The nodes with this identifier among `nodes` and all their descendants, in file order.
void collect_nodes(const std::vector<kadrun::nexa_check::NexaNodeView>& nodes, const std::string& identifier,
                   std::vector<const kadrun::nexa_check::NexaNodeView*>& found) {
    for (const kadrun::nexa_check::NexaNodeView& node : nodes) {
        if (node.identifier_text() == identifier) found.push_back(&node);
        collect_nodes(node.children, identifier, found);
    }
}

const kadrun::nexa_check::NexaPropertyView* property(const kadrun::nexa_check::NexaNodeView& node, std::string_view name) {
    for (const kadrun::nexa_check::NexaPropertyView& p : node.properties)
        if (p.name == name) return &p;
    return nullptr;
}

// Reads a written file, which the checker must find valid.
std::vector<std::byte> read_valid_nexa(const std::string& path) {
    EXPECT_TRUE(torvex::testing::passes_nexa_check(path));
    auto bytes = kadrun::nexa_check::read_file_bytes(path);
    return bytes ? std::move(bytes).value() : std::vector<std::byte>{};
}

// ---------------------------------------------------------------------------------------
// Counts that claim gigabytes in a few bytes: the reader must refuse them before it
// reserves anything, so the run stays well inside a 1 GiB address space.

struct HugeCountCase {
    std::string file_name;
    std::vector<std::byte> bytes;
};

std::vector<HugeCountCase> huge_count_cases() {
    namespace movala = movala_data;
    std::vector<HugeCountCase> cases;
    cases.push_back({"bones.movala", MovalaBuilder{}.bone_count_claim(0xFFFFFFFF).trailing("ab").build()});
    cases.push_back({"notes.movala",
                     MovalaBuilder{}.data_flags(movala::notes).note_count_claim(0xFFFFFFFF).note(1, "x").build()});
    {
        // Four-byte key counts; the bone's translation key count says 2^32 - 1.
        MovalaBuilder keys;
        keys.data_flags(movala::translations).frame_count(0xFFFFFFFF).bone(MovalaBone("b"));
        keys.overwrite(keys.sections().bone_keys + 1, u32_bytes(0xFFFFFFFF));
        cases.push_back({"keys.movala", keys.build()});
    }
    cases.push_back({"blend_names.movala",
                     MovalaBuilder{}.blend_name_count_claim(0xFFFFFFFFFFFFFFFF).blend_shape(MovalaBlendShape("s")).build()});
    {
        MovalaBuilder blend_keys;
        blend_keys.blend_shape(MovalaBlendShape("s"));
        blend_keys.overwrite(blend_keys.sections().blend_block + 8 + 8 + 2, u32_bytes(0xFFFFFFFF));
        cases.push_back({"blend_keys.movala", blend_keys.build()});
    }

    cases.push_back({"bones.formeld", FormeldBuilder{}.bone_count_claim(0xFFFFFFFF).bone(FormeldBone("b")).build()});
    cases.push_back({"meshes.formeld", FormeldBuilder{}.mesh_count_claim(0xFFFFFFFF).mesh(FormeldMesh()).build()});
    cases.push_back({"materials.formeld", FormeldBuilder{}.material_count_claim(0xFFFFFFFF).build()});
    cases.push_back({"vertices.formeld",
                     FormeldBuilder{}.mesh_flags(formeld_mesh_data::normals | formeld_mesh_data::colors)
                         .mesh(FormeldMesh(2, 4).vertex_count_claim(0xFFFFFFFF).vertex({1, 2, 3}))
                         .build()});
    cases.push_back({"faces.formeld", FormeldBuilder{}.mesh(FormeldMesh().face_count_claim(0xFFFFFFFF)).build()});
    cases.push_back({"blend_names.formeld",
                     FormeldBuilder{}.blend_name_count_claim(0xFFFFFFFFFFFFFFFF).blend_shape_name("s").build()});
    {
        FormeldBuilder entries;
        entries.mesh(FormeldMesh().vertex({0, 0, 0})).blend_shape_name("s");
        entries.overwrite(entries.sections().blend_block + 8 + 8 + 2, u32_bytes(0xFFFFFFFF));
        cases.push_back({"blend_entries.formeld", entries.build()});
    }
    return cases;
}

TEST(HostileInputs, CountsClaimingGigabytesFailCleanlyWithinOneGibibyte) {
    const TempFolder dir;
    const std::vector<HugeCountCase> cases = huge_count_cases();
    std::vector<std::string> arguments;
    for (const HugeCountCase& c : cases) {
        ASSERT_LT(c.bytes.size(), 200u) << c.file_name << " should be a few bytes";
        arguments.push_back(dir.write(c.file_name, c.bytes));
    }

    const ConverterRun run = run_converter(arguments, ConverterLimits{.timeout = std::chrono::seconds(60),
                                                                      .memory_bytes = one_gib});

    expect_normal_end(run);
    for (const HugeCountCase& c : cases)
        EXPECT_EQ(run.lines_with(failure_line_for(c.file_name)).size(), 1u) << c.file_name << "\n" << run.describe();
    EXPECT_EQ(run.lines_with(summary(0, static_cast<int>(cases.size()))).size(), 1u) << run.describe();
    for (const std::string& name : dir.entries()) EXPECT_FALSE(name.ends_with(".nexa")) << name;
}

// ---------------------------------------------------------------------------------------
// Indices past their counts are kept as read and written as read.

TEST(HostileInputs, FaceAndWeightIndicesPastTheirCountsAreExportedAsRead) {
    const TempFolder dir;
    FormeldMesh mesh(1, 1);
    mesh.vertex({0, 0, 0}).vertex({1, 0, 0}).vertex({0, 1, 0});
    mesh.weight(0, 0, 200, 1.0f).weight(1, 0, 2, 0.5f).weight(2, 0, 0, 0.25f);
    mesh.face(0, 7, 250).material(42);
    const std::string source = dir.write(
        "m.formeld", FormeldBuilder{}.bone(FormeldBone("a", 99)).bone(FormeldBone("b", 0)).mesh(mesh).build());

    const ConverterRun run = run_converter({source});

    expect_normal_end(run);
    ASSERT_EQ(run.lines_with(summary(1, 1)).size(), 1u) << run.describe();
    const std::vector<std::byte> bytes = read_valid_nexa(dir.file("m.nexa"));
    const auto file = kadrun::nexa_check::parse_nexa(bytes, "m.nexa");
    ASSERT_TRUE(file) << file.error().message;
    std::vector<const kadrun::nexa_check::NexaNodeView*> meshes;
    collect_nodes(file->roots, "mesh", meshes);
    ASSERT_EQ(meshes.size(), 1u);

    const kadrun::nexa_check::NexaPropertyView* faces = property(*meshes[0], "f");
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->count, 3u);
    // Written in reverse order: c, b, a.
    EXPECT_EQ(faces->integer_at(0), 250u);
    EXPECT_EQ(faces->integer_at(1), 7u);
    EXPECT_EQ(faces->integer_at(2), 0u);

    const kadrun::nexa_check::NexaPropertyView* weight_bones = property(*meshes[0], "wb");
    ASSERT_NE(weight_bones, nullptr);
    ASSERT_EQ(weight_bones->count, 3u);
    EXPECT_EQ(weight_bones->integer_at(0), 200u);
    EXPECT_EQ(weight_bones->integer_at(1), 2u);
    // A material index past the materials names no material.
    EXPECT_EQ(property(*meshes[0], "m"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Inputs that are not regular files: a folder named like an animation, a FIFO named like
// a model (opening it must not wait for a writer) and /dev/zero behind a link named
// like an animation (reading it must not run forever).

class NotRegularFiles : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_.path() / "in");
        fs::create_directory(dir_.path() / "in" / "x.movala");
        ASSERT_EQ(::mkfifo(dir_.file("in/y.formeld").c_str(), 0644), 0);
        fs::create_symlink("/dev/zero", dir_.path() / "in" / "z.movala");
    }

    void expect_two_clean_failures(const ConverterRun& run) const {
        expect_normal_end(run);
        EXPECT_EQ(run.lines_with("Found 2 Movala and Formeld files").size(), 1u) << run.describe();
        EXPECT_EQ(run.lines_with(failure_line_for("y.formeld")).size(), 1u) << run.describe();
        EXPECT_EQ(run.lines_with(failure_line_for("z.movala")).size(), 1u) << run.describe();
        EXPECT_TRUE(run.lines_with("\"x.movala\"").empty()) << "a folder is never converted\n" << run.describe();
        EXPECT_EQ(run.lines_with(summary(0, 2)).size(), 1u) << run.describe();
        EXPECT_EQ(dir_.entries("in"), (std::vector<std::string>{"x.movala", "y.formeld", "z.movala"}));
        EXPECT_TRUE(dir_.entries("in/x.movala").empty());
    }

    TempFolder dir_;
    const ConverterLimits limits_{.timeout = std::chrono::seconds(20), .memory_bytes = std::nullopt};
};

TEST_F(NotRegularFiles, NamedDirectlyFailCleanlyWithoutWaiting) {
    const ConverterRun run =
        run_converter({dir_.file("in/x.movala"), dir_.file("in/y.formeld"), dir_.file("in/z.movala")}, limits_);
    expect_two_clean_failures(run);
}

TEST_F(NotRegularFiles, FoundInAFolderFailCleanlyWithoutWaiting) {
    const ConverterRun run = run_converter({dir_.file("in")}, limits_);
    expect_two_clean_failures(run);
}

// ---------------------------------------------------------------------------------------
// Outputs that cannot be written, in one run as "nobody" (root's rights would ignore the
// permission bits): one in a folder without write permission, where no temporary file
// can be made, and one whose name a folder already holds, which the finished temporary
// file cannot replace whoever asks. Each fails alone and leaves nothing behind.

const ConverterLimits unprivileged_limits{
    .timeout = std::chrono::seconds(30), .memory_bytes = std::nullopt, .unprivileged = true};

std::vector<std::byte> small_animation() {
    return MovalaBuilder{}.data_flags(movala_data::translations).frame_count(2)
        .bone(MovalaBone("hips").translation(0, 1, 2, 3)).build();
}

TEST(HostileInputs, OutputsThatCannotBeWrittenFailAndLeaveNothingBehind) {
    const TempFolder dir;
    fs::create_directory(dir.path() / "ro");
    const std::string locked = dir.write("ro/x.movala", small_animation());
    fs::create_directory(dir.path() / "taken");
    const std::string taken = dir.write("taken/y.movala", small_animation());
    fs::create_directory(dir.path() / "taken/y.nexa");
    dir.write("taken/y.nexa/keep", std::vector<std::byte>{std::byte{'k'}});
    // Others may enter the test folder, so that "nobody" reaches the sources. The folder
    // in the way and the one holding it are open to everyone, so that "nobody" could
    // remove them as their owner could: they must stay all the same.
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const fs::perms read_only = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path() / "ro", read_only);
    fs::permissions(dir.path() / "taken", fs::perms::all);
    fs::permissions(dir.path() / "taken/y.nexa", fs::perms::all);
    for (const std::string& source : {locked, taken})
        fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const ConverterRun run = run_converter({locked, taken}, unprivileged_limits);
    fs::permissions(dir.path() / "ro", fs::perms::owner_all);

    expect_normal_end(run);
    EXPECT_EQ(run.lines_with(failure_line_for("x.movala")).size(), 1u) << run.describe();
    EXPECT_EQ(run.lines_with(failure_line_for("y.movala")).size(), 1u) << run.describe();
    EXPECT_EQ(run.lines_with(summary(0, 2)).size(), 1u) << run.describe();
    EXPECT_EQ(dir.entries("ro"), std::vector<std::string>{"x.movala"});
    EXPECT_EQ(dir.entries("taken"), (std::vector<std::string>{"y.movala", "y.nexa"})) << "no temporary file may stay";
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken/y.nexa"));
    EXPECT_EQ(dir.entries("taken/y.nexa"), std::vector<std::string>{"keep"});
}

// The same file in a writable folder converts when run the same way, so the failure
// above comes from the folder's permission alone.
TEST(HostileInputs, UnprivilegedRunConvertsInAWritableFolder) {
    const TempFolder dir;
    fs::create_directory(dir.path() / "rw");
    const std::string source = dir.write("rw/x.movala", small_animation());
    fs::permissions(dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(dir.path() / "rw", fs::perms::all);
    fs::permissions(source, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const ConverterRun run = run_converter({source}, unprivileged_limits);

    expect_normal_end(run);
    EXPECT_EQ(run.lines_with(summary(1, 1)).size(), 1u) << run.describe();
    EXPECT_EQ(dir.entries("rw"), (std::vector<std::string>{"x.movala", "x.nexa"}));
}

// ---------------------------------------------------------------------------------------
// Long names. Linux passes no single argument longer than MAX_ARG_STRLEN (128 KiB with
// its terminating zero), so the longest path argument is 131071 bytes; its file name is
// far beyond NAME_MAX, so opening it fails (ENAMETOOLONG) and the file fails cleanly.
// Names of 1 MiB fit inside files, and those convert.

TEST(HostileInputs, LongestPossiblePathArgumentFailsCleanly) {
    const TempFolder dir;
    constexpr std::size_t longest_argument = 128 * 1024 - 1;
    const std::string prefix = dir.path().string() + "/";
    const std::string name = std::string(longest_argument - prefix.size() - 7, 'n') + ".movala";
    ASSERT_EQ((prefix + name).size(), longest_argument);

    const ConverterRun run = run_converter({prefix + name});

    expect_normal_end(run);
    EXPECT_EQ(run.lines_with("Found 1 Movala and Formeld files").size(), 1u) << run.describe();
    EXPECT_EQ(run.lines_with(failure_line_for(name)).size(), 1u) << run.describe().substr(0, 2000);
    EXPECT_EQ(run.lines_with(summary(0, 1)).size(), 1u) << run.describe().substr(0, 2000);
    EXPECT_TRUE(dir.entries().empty());
}

constexpr std::size_t one_mib = std::size_t{1} << 20;

TEST(HostileInputs, NamesOfOneMebibyteInsideFilesConvert) {
    const TempFolder dir;
    const std::string letters(one_mib, 'a');
    const std::string dots(one_mib, '.');
    const std::string blanks_then_dot = std::string(one_mib - 1, ' ') + ".";

    const std::string animation = dir.write(
        "long_animation.movala", MovalaBuilder{}.data_flags(movala_data::translations | movala_data::notes).frame_count(5)
                           .bone(MovalaBone(letters).translation(1, 0, 0, 0))
                           .note(2, letters).blend_shape(MovalaBlendShape(letters).key(0, 1.0f)).build());
    const std::string model = dir.write(
        "long_model.formeld", FormeldBuilder{}.bone(FormeldBone(dots)).bone(FormeldBone(letters, 0))
                            .material({.name = blanks_then_dot, .albedo = letters, .normal = "", .specular = ""})
                            .build());

    const ConverterRun run = run_converter({animation, model}, ConverterLimits{.timeout = std::chrono::seconds(60), .memory_bytes = std::nullopt});

    expect_normal_end(run);
    ASSERT_EQ(run.lines_with(summary(2, 2)).size(), 1u) << run.describe();

    read_valid_nexa(dir.file("long_animation.nexa"));
    const std::vector<std::byte> model_bytes = read_valid_nexa(dir.file("long_model.nexa"));
    const auto file = kadrun::nexa_check::parse_nexa(model_bytes, "long_model.nexa");
    ASSERT_TRUE(file) << file.error().message;
    std::vector<const kadrun::nexa_check::NexaNodeView*> bones;
    collect_nodes(file->roots, "bone", bones);
    ASSERT_EQ(bones.size(), 2u);
    // A name of dots alone becomes "_"; letters stay as they are.
    EXPECT_EQ(property(*bones[0], "n")->strings(), std::vector<std::string_view>{"_"});
    EXPECT_EQ(property(*bones[1], "n")->strings(), std::vector<std::string_view>{letters});
    std::vector<const kadrun::nexa_check::NexaNodeView*> files;
    collect_nodes(file->roots, "file", files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(property(*files[0], "p")->strings(), std::vector<std::string_view>{letters});
}

// ---------------------------------------------------------------------------------------
// A file of under a megabyte whose output would pass the format's 4 GiB node limit: one
// blend shape with a name of 500 KB that moves a vertex of each of 10,000 meshes, so the
// name is written 10,000 times. It is refused at once, in little memory, with an error
// that says what is too large, and the next file still converts.

std::vector<std::byte> amplified_model(std::uint32_t meshes, std::size_t name_bytes) {
    FormeldBuilder builder;
    for (std::uint32_t m = 0; m < meshes; ++m) builder.mesh(FormeldMesh().vertex({1, 0, 0}).blend(0, 0, {0, 1, 0}));
    builder.blend_shape_name(std::string(name_bytes, 'n'));
    return builder.build();
}

TEST(HostileInputs, OutputPastTheFormatLimitIsRefusedAtOnceAndTheNextFileConverts) {
    const TempFolder dir;
    const std::string over = dir.write("over.formeld", amplified_model(10'000, 500'000));
    const std::string next = dir.write("next.formeld", amplified_model(3, 1000));
    ASSERT_LT(fs::file_size(over), one_mib);

    const ConverterRun run = run_converter({over, next}, ConverterLimits{.timeout = std::chrono::seconds(60),
                                                                          .memory_bytes = one_gib});
    expect_normal_end(run);
    EXPECT_EQ(run.lines_with(failure_line_for("over.formeld")).size(), 1u) << run.describe();
    EXPECT_EQ(run.lines_with(summary(1, 2)).size(), 1u) << run.describe();
    EXPECT_FALSE(fs::exists(dir.file("over.nexa")));
    std::vector<std::string> left = dir.entries();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"next.formeld", "next.nexa", "over.formeld"}));
    read_valid_nexa(dir.file("next.nexa"));
    // Building the whole output would take 5 GB and a minute; the refusal takes well
    // under a second on an idle machine (the bound leaves room for a busy one).
    EXPECT_LT(run.elapsed.count(), 10.0) << run.describe();
    if (!under_asan) {
        EXPECT_LT(run.peak_rss_kib, 64 * 1024) << run.describe();
    }

    // The error itself, which the program does not print, names the node and the limit.
    const auto model = torvex::formeld::read_model(over);
    ASSERT_TRUE(model) << model.error().message;
    const auto refused = kadrun::model_file_type_nexa::to_nexa(*model, dir.file("over.nexa"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, kadrun::ErrorKind::LimitExceeded);
    EXPECT_NE(refused.error().message.find("Nexa node \"modl\" is 5001970024 bytes"), std::string::npos)
        << refused.error().message;
    EXPECT_NE(refused.error().message.find("4294967295"), std::string::npos) << refused.error().message;
    EXPECT_EQ(refused.error().file, dir.file("over.nexa"));
    EXPECT_FALSE(fs::exists(dir.file("over.nexa")));
}

}  // namespace
