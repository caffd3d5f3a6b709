/*
 * Tests write_nexa_file and measure_nexa_file as a caller sees them: the mode and size of a new
 * file, full replacement of an old one, relative paths, refused paths and names, and the exact
 * size limits of the format's fields. FileSizeLimit lowers RLIMIT_FSIZE so that real writes fail
 * with "File too large", either partway through the nodes or only at the last flush. After each
 * failure the tests check that the old contents are still there and that the folder holds only the
 * expected names. The measuring tests check that measure_nexa_file gives the written size, or the
 * same error the writer reports.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "kadrun/nexa_node.hpp"
#include "nexa_limits.hpp"
#include "temp_folder.hpp"

namespace {

using kadrun::ErrorKind;
using kadrun::NexaNode;
using kadrun::NexaPropertyType;
using kadrun::nexa_identifier;

// Wraps the one root as a span of length one, since the writer takes a list of roots.
kadrun::Result<void> write_tree(const std::string& path, const NexaNode& root) {
    return kadrun::write_nexa_file(path, std::span<const NexaNode>(&root, 1));
}

// A tree of about `float_count` * 4 bytes.
NexaNode tree_with_floats(int float_count) {
    // Each pushed float adds 4 value bytes to the "kv" property, so float_count sets the size. For
    // example, 20000 floats give about 80000 bytes, far more than one buffer.
    NexaNode root = NexaNode::root();
    const auto values = root.create_child(nexa_identifier("anim")).create_property(NexaPropertyType::Float, "kv");
    for (int i = 0; i < float_count; ++i) values.push_float(static_cast<float>(i));
    return root;
}

// Lowers the file size limit of the process, with SIGXFSZ ignored so that an oversized
// write fails with EFBIG instead of ending the process.
class FileSizeLimit {
public:
    // Saves the current limit before lowering it, so the destructor can put it back. Only the soft
    // limit is lowered. applied_ records whether setrlimit succeeded, and the tests assert on it,
    // because an unapplied limit would let the writes succeed.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        applied_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Copying is deleted so that the saved limit and handler are restored exactly once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Restores the limit and the SIGXFSZ handler in the reverse order of the constructor.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    bool applied() const { return applied_; }

private:
    rlimit saved_{};
    void (*previous_handler_)(int) = SIG_DFL;
    bool applied_ = false;
};

class NexaFileWriter : public testing::Test {
protected:
    torvex::testing::TempFolder folder_;
};

TEST_F(NexaFileWriter, NewFileGetsMode0666LessTheUmaskAndNoLeftovers) {
    // A umask of 027 clears group write and all bits for others, so 0666 & ~027 gives the 0640
    // checked below.
    const mode_t saved = ::umask(027);
    const std::string path = folder_.file("walk.nexa");
    const auto result = write_tree(path, NexaNode::root());
    ::umask(saved);
    ASSERT_TRUE(result.has_value()) << result.error().message;

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // 40 bytes is the 16-byte file header plus the 24-byte bare root.
    EXPECT_EQ(status.st_size, 40);
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"walk.nexa"});
}

TEST_F(NexaFileWriter, ReplacesAnExistingFileCompletely) {
    const std::string path = folder_.file("walk.nexa");
    folder_.write_text("walk.nexa", std::string(1000, 'x'));
    ASSERT_TRUE(write_tree(path, NexaNode::root()).has_value());
    // The old file held 1000 bytes, so a 40-byte result shows the old bytes were not left past the
    // end.
    EXPECT_EQ(torvex::testing::read_file(path).size(), 40u);
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"walk.nexa"});
}

TEST_F(NexaFileWriter, RelativePathInTheWorkingFolder) {
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    const auto result = write_tree("here.nexa", NexaNode::root());
    // The working folder is put back before any assertion can return early.
    std::filesystem::current_path(saved);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"here.nexa"});
}

TEST_F(NexaFileWriter, WriteFailuresLeaveTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char* what;
        rlim_t limit;     // bytes the process may write to a file
        int float_count;  // size of the tree
    };
    // In the first case the tree holds about 80000 bytes against a 10000-byte limit, so writes
    // fail while nodes are still being sent. In the second, 10 floats leave the whole file small
    // enough to stay buffered, and the 20-byte limit makes only the final flush fail.
    const Case cases[] = {
        // Fails while nodes are written: short writes, then EFBIG.
        {"during the nodes", 10000, 20000},
        // Everything fits the buffer; only the last flush in close fails.
        {"at the last flush", 20, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.file("walk.nexa");
        const std::string old_contents = "previous good output";
        folder_.write_text("walk.nexa", old_contents);
        const NexaNode root = tree_with_floats(c.float_count);

        kadrun::Result<void> result;
        {
            // The limit lives only around the write, so reading the file back and listing the
            // folder run without it.
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.applied());
            result = write_tree(path, root);
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, ErrorKind::Io);
        EXPECT_EQ(result.error().file, path) << result.error().message;
        EXPECT_NE(result.error().message.find("File too large"), std::string::npos) << result.error().message;
        // Both the old contents and the single folder entry must survive a failure at either
        // point.
        EXPECT_EQ(torvex::testing::read_text_file(path), old_contents);
        EXPECT_EQ(folder_.entries(), std::vector<std::string>{"walk.nexa"});
    }
}

TEST_F(NexaFileWriter, FailureWithoutAnOldFileLeavesNothing) {
    const std::string path = folder_.file("walk.nexa");
    kadrun::Result<void> result;
    {
        // 5000 floats are about 20000 bytes against a 100-byte limit. With no earlier file, the
        // folder must end up empty.
        FileSizeLimit limit(100);
        ASSERT_TRUE(limit.applied());
        result = write_tree(path, tree_with_floats(5000));
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(NexaFileWriter, MissingFolderIsAnError) {
    const std::string path = folder_.file("missing/walk.nexa");
    const auto result = write_tree(path, NexaNode::root());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::Io);
    // The message carries the system error text for the missing folder.
    EXPECT_NE(result.error().message.find("No such file or directory"), std::string::npos) << result.error().message;
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(NexaFileWriter, AFolderInTheWayIsAnErrorAndStaysAsItWas) {
    const std::string path = folder_.file("walk.nexa");
    std::filesystem::create_directory(path);
    folder_.write_text("walk.nexa/inside", "kept");
    const auto result = write_tree(path, NexaNode::root());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::Io);
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"walk.nexa"});
    // The writer must neither replace nor empty a directory that stands at the target path.
    EXPECT_EQ(torvex::testing::read_text_file(path + "/inside"), "kept");
}

TEST_F(NexaFileWriter, PathsThatNameNoFileAreRefused) {
    // A trailing slash, "..", and an empty path each name no file, and none may leave an entry
    // behind.
    for (const std::string& path : {folder_.file("sub/"), folder_.file(".."), std::string()}) {
        const auto result = write_tree(path, NexaNode::root());
        EXPECT_FALSE(result.has_value()) << "path: " << path;
    }
    EXPECT_TRUE(folder_.entries().empty());
}

TEST_F(NexaFileWriter, OverlongNameIsRefusedBeforeAnythingIsWritten) {
    const std::string path = folder_.file("walk.nexa");
    const std::string old_contents = "previous good output";
    folder_.write_text("walk.nexa", old_contents);

    NexaNode root = NexaNode::root();
    // A 65536-character name is one more than the 16-bit name-length field holds.
    root.create_child(nexa_identifier("modl")).create_property(NexaPropertyType::Byte, std::string(65536, 'n'));
    const auto result = write_tree(path, root);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
    // The message names both the offending length and the node's identifier in quotes.
    EXPECT_NE(result.error().message.find("65536"), std::string::npos) << result.error().message;
    EXPECT_NE(result.error().message.find("\"modl\""), std::string::npos) << result.error().message;
    EXPECT_EQ(torvex::testing::read_text_file(path), old_contents);
    EXPECT_EQ(folder_.entries(), std::vector<std::string>{"walk.nexa"});

    // The longest name the format holds is written.
    NexaNode longest = NexaNode::root();
    longest.create_property(NexaPropertyType::Byte, std::string(65535, 'n'));
    EXPECT_TRUE(write_tree(path, longest).has_value());
    // 16 header + 24 root + 8 property header + 65535 name bytes. The property has no values.
    EXPECT_EQ(torvex::testing::read_file(path).size(), 16u + 24u + 8u + 65535u);
}

TEST_F(NexaFileWriter, MeasuringGivesTheSizeWrittenWithoutWriting) {
    NexaNode longest_name = NexaNode::root();
    longest_name.create_property(NexaPropertyType::Byte, std::string(65535, 'n'));
    // The cases are: no roots at all, a bare root, a 5000-float tree, the longest name, and two
    // roots together.
    std::vector<std::vector<NexaNode>> cases;
    cases.emplace_back();
    cases.emplace_back().push_back(NexaNode::root());
    cases.emplace_back().push_back(tree_with_floats(5000));
    cases.emplace_back().push_back(std::move(longest_name));
    cases.emplace_back().push_back(NexaNode::root());
    cases.back().push_back(tree_with_floats(3));
    const std::string path = folder_.file("walk.nexa");
    for (const std::vector<NexaNode>& roots : cases) {
        SCOPED_TRACE(roots.size());
        const auto size = kadrun::measure_nexa_file(roots);
        ASSERT_TRUE(size.has_value()) << size.error().message;
        // Measuring must not create a file. The size it returns must equal the size of the file
        // written afterwards.
        EXPECT_TRUE(folder_.entries().empty());
        ASSERT_TRUE(kadrun::write_nexa_file(path, roots).has_value());
        EXPECT_EQ(torvex::testing::read_file(path).size(), *size);
        std::filesystem::remove(path);
    }
}

// Measuring and writing refuse the same tree with the same kind and message. Only the writer fills
// in the file path, and the measured error carries no offset.
TEST(NexaFileMeasure, RefusesWhatTheWriterRefusesWithTheSameError) {
    NexaNode root = NexaNode::root();
    root.create_child(nexa_identifier("modl")).create_property(NexaPropertyType::Byte, std::string(65536, 'n'));
    const auto measured = kadrun::measure_nexa_file(std::span<const NexaNode>(&root, 1));
    ASSERT_FALSE(measured.has_value());
    EXPECT_EQ(measured.error().kind, ErrorKind::LimitExceeded);

    torvex::testing::TempFolder folder;
    const std::string path = folder.file("walk.nexa");
    const auto written = write_tree(path, root);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, measured.error().kind);
    // The writer adds the file to the same message.
    EXPECT_EQ(written.error().message, measured.error().message);
    EXPECT_EQ(written.error().file, path);
    EXPECT_FALSE(measured.error().offset);
}

TEST(NexaLimits, NodeSizesAndCountsMustFitTheirFields) {
    using kadrun::nexa_detail::check_node_fits;
    struct Case {
        std::uint64_t size, properties, children;
        bool fits;
    };
    // Each of size, property count and child count fits up to UINT32_MAX and is refused at one
    // more. The cases move one field at a time.
    const Case cases[] = {
        {24, 0, 0, true},
        {UINT32_MAX, UINT32_MAX, UINT32_MAX, true},
        {std::uint64_t{UINT32_MAX} + 1, 0, 0, false},
        {24, std::uint64_t{UINT32_MAX} + 1, 0, false},
        {24, 0, std::uint64_t{UINT32_MAX} + 1, false},
    };
    for (const Case& c : cases) {
        const auto result = check_node_fits(nexa_identifier("mesh"), c.size, c.properties, c.children);
        EXPECT_EQ(result.has_value(), c.fits) << c.size << ' ' << c.properties << ' ' << c.children;
        if (!result) {
            EXPECT_EQ(result.error().kind, ErrorKind::LimitExceeded);
            EXPECT_NE(result.error().message.find("\"mesh\""), std::string::npos) << result.error().message;
        }
    }
}

TEST(NexaLimits, PropertyNamesAndValueCountsMustFitTheirFields) {
    using kadrun::nexa_detail::check_property_fits;
    const auto identifier = nexa_identifier("mesh");
    // Names fit up to 65535 bytes and value counts up to UINT32_MAX. The refusal of a count one
    // larger quotes that count in decimal.
    EXPECT_TRUE(check_property_fits(identifier, "p", 65535, UINT32_MAX).has_value());
    EXPECT_FALSE(check_property_fits(identifier, "p", 65536, 0).has_value());
    const auto too_many = check_property_fits(identifier, "p", 1, std::uint64_t{UINT32_MAX} + 1);
    ASSERT_FALSE(too_many.has_value());
    EXPECT_NE(too_many.error().message.find("4294967296"), std::string::npos) << too_many.error().message;
}

// A tree of `size` bytes (at least 5 MiB) that holds about 1 MiB: every child of the root
// carries the same 1 MiB property, and one more child makes up the rest.
NexaNode tree_of_size(std::uint64_t size) {
    // carrier is one "mesh" child: a 24-byte node header, an 8-byte property header, the 1-byte
    // name "v" and the 1 MiB of values. That makes 1048609 bytes.
    constexpr std::size_t block = std::size_t{1} << 20;
    constexpr std::uint64_t carrier = 24 + 8 + 1 + block;
    NexaNode root = NexaNode::root();
    const auto shared = root.create_child(nexa_identifier("mesh")).create_property(NexaPropertyType::Byte, "v");
    std::memset(shared.append_values(block).data(), 0x5A, block);
    // left starts as the size minus the root header and the first carrier. The loop adds carriers
    // that all hold the same shared property, so memory keeps the 1 MiB block once. It stops once
    // left < 2 * carrier, which leaves carrier <= left for inputs of at least 5 MiB.
    std::uint64_t left = size - 24 - carrier;
    while (left >= 2 * carrier) {
        root.create_child(nexa_identifier("mesh")).add_property(shared);
        left -= carrier;
    }
    const auto rest = root.create_child(nexa_identifier("rest")).create_property(NexaPropertyType::Byte, "r");
    // The "rest" child takes 24 + 8 + 1 bytes of headers and name, and the remainder goes to its
    // values. Because left >= carrier, there are at least 1 MiB of values, and the tree's total
    // comes out at exactly `size`.
    const std::size_t rest_bytes = static_cast<std::size_t>(left - (24 + 8 + 1));
    std::memset(rest.append_values(rest_bytes).data(), 0x33, rest_bytes);
    return root;
}

// The largest node the size field holds is measured and written; a byte more is refused
// before a file is made, naming the node. Writing 4 GiB would take the disk and minutes,
// so the written tree meets a file size limit of 1 MiB instead: the write begins (and
// fails on the limit with an I/O error), where the tree a byte larger is refused at once.
TEST_F(NexaFileWriter, ANodeOfExactlyTheLargestSizeIsWrittenAndOneByteMoreIsRefused) {
    const std::uint64_t largest = UINT32_MAX;
    const NexaNode fits = tree_of_size(largest);
    ASSERT_EQ(fits.byte_size(), largest);
    const auto measured = kadrun::measure_nexa_file(std::span(&fits, 1));
    ASSERT_TRUE(measured) << measured.error().message;
    // The file is the 16-byte header plus the root's own size. The root's length is the largest
    // 32-bit value.
    EXPECT_EQ(*measured, 16 + largest);
    EXPECT_EQ(fits.length(), UINT32_MAX);

    const NexaNode over = tree_of_size(largest + 1);
    ASSERT_EQ(over.byte_size(), largest + 1);
    const auto refused = kadrun::measure_nexa_file(std::span(&over, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::LimitExceeded);
    // The node one byte larger is named with its size in decimal. Measuring gives no file path.
    EXPECT_NE(refused.error().message.find("Nexa node \"root\" is 4294967296 bytes"), std::string::npos)
        << refused.error().message;
    EXPECT_TRUE(refused.error().file.empty()) << refused.error().file;

    const std::string path = folder_.file("limit.nexa");
    {
        // With a 1 MiB limit the largest tree is accepted and begins to be written, so it fails
        // with Io. The larger tree below is refused as LimitExceeded, with no limit in place.
        const FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.applied());
        const auto started = write_tree(path, fits);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().kind, ErrorKind::Io) << started.error().message;
        EXPECT_EQ(started.error().file, path);
    }
    const auto not_started = write_tree(path, over);
    ASSERT_FALSE(not_started);
    EXPECT_EQ(not_started.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(not_started.error().message, refused.error().message);
    EXPECT_EQ(not_started.error().file, path);
    // Neither the failed write nor the refused one may leave a file in the folder.
    EXPECT_TRUE(folder_.entries().empty());
}

}  // namespace
