// Drives the nexa-dump program: its exit statuses, where its messages go, and the
// first lines of its text and JSON output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "model_tree.hpp"
#include "child_process.hpp"
#include "temp_folder.hpp"

namespace torvex::dump_tests {
namespace {

using torvex::testing::TempFolder;

// Yields an empty string when the variable is unset. SetUp turns that into a fatal failure.
std::string tool() {
    const char* path = std::getenv("NEXA_DUMP_BINARY");
    return path != nullptr ? path : "";
}

// Splits on '\n', and a trailing newline adds no empty last element. For example, "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"} and "" gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

class NexaDumpTool : public ::testing::Test {
protected:
    // A fatal assertion in SetUp skips the test body.
    void SetUp() override {
        ASSERT_FALSE(tool().empty()) << "NEXA_DUMP_BINARY is not set";
        ASSERT_FALSE(scratch_.path().empty());
    }
    // Returns the path, because the expected messages contain it.
    std::string write(const std::string& name, const std::vector<std::byte>& bytes) {
        const std::string path = scratch_.file(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    testing::ChildRun run(const std::vector<std::string>& args) { return testing::run_program(tool(), args); }

    TempFolder scratch_;
};

TEST_F(NexaDumpTool, CheckExitsZeroSilentlyForValidFiles) {
    // The second file is a bare root with no properties or children, which still passes the check.
    const std::string a = write("a.nexa", encode_nexa({model_tree()}).bytes);
    const std::string b = write("b.nexa", encode_nexa({ExpectedNode{"root", nexa_root_hash, {}, {}}}).bytes);
    const auto result = run({"--check", a, b});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

TEST_F(NexaDumpTool, CheckReportsEachProblemOnStandardErrorAndExitsOne) {
    using namespace model;
    const EncodedNexa hand = encode_nexa({model_tree()});
    std::vector<std::byte> dangling = hand.bytes;
    // 3 matches no node, since every hash in model_tree is nexa_root_hash plus a small number.
    const std::uint64_t nowhere = 3;
    std::memcpy(dangling.data() + hand.payload(mesh, "m"), &nowhere, sizeof nowhere);
    const std::string good = write("good.nexa", hand.bytes);
    const std::string bad = write("bad.nexa", dangling);
    // 20 bytes are the 16-byte file header plus 4 bytes of the root's header. That is why the
    // expected message says offset 16 and only 4 remain.
    const std::string cut = write("cut.nexa", std::vector<std::byte>(hand.bytes.begin(), hand.bytes.begin() + 20));

    // The valid file adds no line, so the three lines come from bad, cut and missing, in argument
    // order.
    const auto result = run({"--check", good, bad, cut, scratch_.file("missing.nexa")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    const auto err = lines(result.err);
    ASSERT_EQ(err.size(), 3u) << result.err;
    EXPECT_EQ(err[0], bad + ": offset " + std::to_string(hand.payload(mesh, "m")) +
                          ": root/modl/mesh[0]: reference \"m\" names the hash 0x0000000000000003, which no "
                          "node in the file has");
    EXPECT_EQ(err[1], cut + ": offset 16: a node header needs 24 bytes, only 4 remain in the file");
    // Only the file name is pinned, not the wording of the open error.
    EXPECT_NE(err[2].find("missing.nexa"), std::string::npos) << err[2];
}

TEST_F(NexaDumpTool, WrongUsageExitsTwoWithTheUsageLine) {
    const std::string file = write("a.nexa", encode_nexa({model_tree()}).bytes);
    // In order: no arguments, --check with no file, an unknown option, two files without --check,
    // --check together with --json, and --json with no file.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--check"}, {"--bogus", file}, {file, file}, {"--check", "--json", file}, {"--json"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        EXPECT_EQ(result.exit_status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(result.err.find("usage: nexa-dump"), std::string::npos) << ::testing::PrintToString(args);
        EXPECT_EQ(result.out, "");
    }
    // --help prints the usage to stdout and exits 0, unlike misuse.
    const auto help = run({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out.rfind("usage: nexa-dump", 0), 0u);
}

TEST_F(NexaDumpTool, TextDumpShowsNodesAndTheFirstValues) {
    const std::string file = write("model.nexa", encode_nexa({model_tree()}).bytes);
    const auto result = run({file});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto out = lines(result.out);
    ASSERT_GE(out.size(), 6u);
    // Each depth indents two more spaces, and properties sit one level deeper than their node
    // line.
    EXPECT_EQ(out[0], "nexa version 1, 1 root");
    // rfind(prefix, 0) == 0 tests for a prefix. Sizes are left out because they depend on the
    // encoder.
    EXPECT_EQ(out[1].rfind("root hash 0x584c41464e52444b size ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("  modl hash 0x584c41464e52444c size ", 0), 0u) << out[2];
    EXPECT_EQ(out[3].rfind("    skel hash 0x584c41464e52444d size ", 0), 0u) << out[3];
    EXPECT_EQ(out[4].rfind("      bone hash 0x584c41464e52444e size ", 0), 0u) << out[4];
    EXPECT_EQ(out[5], "        String \"n\" [1]: \"hips\"");
    EXPECT_EQ(out[6], "        Integer32 \"p\" [1]: -1");
    EXPECT_EQ(out[7], "        Vector3 \"lp\" [1]: (0, 1, 0)");
    // The value is model::matl (root hash + 7), printed in hex. With no leading newline, any
    // indentation of at least four spaces matches.
    EXPECT_NE(result.out.find("    Integer64 \"m\" [1]: 0x584c41464e524452\n"), std::string::npos);
}

TEST_F(NexaDumpTool, TextDumpShortensLongPropertiesUnlessAll) {
    std::vector<std::uint16_t> ten;
    // Ten values, 0 to 9000. The text dump shows the first eight and then "... 2 more". An empty
    // property prints just "[0]" with no colon.
    for (std::uint16_t i = 0; i < 10; ++i) ten.push_back(i * 1000);
    const std::string file =
        write("long.nexa", encode_nexa({ExpectedNode{"root", nexa_root_hash, {shorts("kb", ten), floats("e", {})}, {}}}).bytes);
    const auto shortened = run({file});
    ASSERT_EQ(shortened.exit_status, 0) << shortened.err;
    EXPECT_NE(shortened.out.find("  Short \"kb\" [10]: 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, ... 2 more\n"),
              std::string::npos)
        << shortened.out;
    EXPECT_NE(shortened.out.find("  Float \"e\" [0]\n"), std::string::npos) << shortened.out;
    // --all removes the shortening.
    const auto all = run({"--all", file});
    EXPECT_NE(all.out.find("[10]: 0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000\n"), std::string::npos)
        << all.out;
}

TEST_F(NexaDumpTool, JsonEscapesStringsAndKeepsFloatsExact) {
    const std::string file = write(
        "odd.nexa",
        encode_nexa({ExpectedNode{"root",
                         nexa_root_hash,
                         {strings("n", {"a\"b\\c\n\x01\xC3\xA9\xFF"}), floats("f", {0.1f, 1e-45f, 3.4028235e38f}),
                          floats("nf", {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}),
                          ints64("h", {nexa_root_hash})},
                         {}}})
            .bytes);
    const auto result = run({"--json", file});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("{\n  \"version\": 1,\n  \"root_count\": 1,\n  \"reserved\": 0,\n  \"roots\": [\n", 0),
              0u)
        << result.out;
    EXPECT_NE(result.out.find("\"identifier\": \"root\", \"hash\": \"0x584c41464e52444b\", \"size\": "),
              std::string::npos);
    // Escapes are expected for the quote, backslash, newline and 0x01. The UTF-8 sequence passes
    // through unchanged, and 0xFF becomes U+FFFD (EF BF BD).
    EXPECT_NE(result.out.find("\"values\": [\"a\\\"b\\\\c\\n\\u0001\xC3\xA9\xEF\xBF\xBD\"]"), std::string::npos)
        << result.out;
    // Each float is printed as the shortest text that reads back to the same value.
    EXPECT_NE(result.out.find("\"values\": [0.1, 1e-45, 3.4028235e+38]"), std::string::npos) << result.out;
    // JSON has no NaN or infinity, so these are written as strings.
    EXPECT_NE(result.out.find("\"values\": [\"nan\", \"-inf\"]"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("{\"kind\": \"Integer64\", \"name\": \"h\", \"count\": 1, \"values\": [\"0x584c41464e52444b\"]}"),
              std::string::npos)
        << result.out;
    // This closes the last node object, the roots array and the document.
    EXPECT_TRUE(result.out.ends_with("\n    }\n  ]\n}\n")) << result.out;
}

TEST_F(NexaDumpTool, DumpOfABrokenFileFailsWithItsPosition) {
    const EncodedNexa hand = encode_nexa({model_tree()});
    // The last property written is blsh "ts", a single float. Dropping one byte leaves 3 of its 4
    // bytes. Dump mode prefixes the message with "nexa-dump: ".
    const std::string file =
        write("cut.nexa", std::vector<std::byte>(hand.bytes.begin(), hand.bytes.end() - 1));
    const auto result = run({file});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "nexa-dump: " + file + ": offset " + std::to_string(hand.payload(model::blsh, "ts")) +
                              ": root/modl/blsh[0]: property \"ts\": 1 Float value needs 4 bytes, only 3 remain "
                              "in the file\n");
}

}  // namespace
}  // namespace torvex::dump_tests
