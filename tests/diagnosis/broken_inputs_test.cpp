// Every broken input of the table is diagnosed alike by torvex-info and by the run
// report: the same file, byte offset and message naming the field, and the same JSON
// error object. Paths that give no file are named with their reason in both.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnosis_support.hpp"
#include "formeld_builder.hpp"
#include "kadrun/json_object.hpp"
#include "kadrun/result.hpp"
#include "movala_builder.hpp"
#include "outcome_json.hpp"
#include "temp_folder.hpp"

namespace {

using namespace torvex::fixtures;
using torvex::testing::TempFolder;

struct BrokenFile {
    std::string name;
    std::vector<std::byte> bytes;  // empty and `absent`: the file does not exist
    kadrun::Error expected;        // `file` is filled in with the path
    bool absent = false;
};

kadrun::Error at(kadrun::ErrorKind kind, std::uint64_t offset, std::string message) {
    return kadrun::make_error_at(kind, "", offset, std::move(message));
}

std::vector<BrokenFile> broken_files() {
    std::vector<BrokenFile> files;
    files.push_back({"truncated_header.movala", MovalaBuilder().truncate_at(20).build(),
                     at(kadrun::ErrorKind::UnexpectedEof, 0, "unexpected end of file while reading header")});

    // Three translation keys of 13 bytes promised, the file cut inside the second.
    MovalaBuilder cut_keys;
    cut_keys.data_flags(movala_data::translations)
        .bone(MovalaBone("hip").translation(0, 1, 2, 3).translation(1, 1, 2, 3).translation(2, 1, 2, 3));
    const std::size_t keys_start = cut_keys.sections().bone_keys + 2;  // the skipped byte, the count
    files.push_back({"key_block_cut.movala", cut_keys.truncate_at(keys_start + 20).build(),
                     at(kadrun::ErrorKind::UnexpectedEof, keys_start,
                        "a count of 3 needs at least 13 bytes each, more than the 20 bytes left while reading "
                        "translation keys of bone 0")});

    files.push_back({"bad_utf8_name.movala", MovalaBuilder().bone(MovalaBone("hip\xFF")).build(),
                     at(kadrun::ErrorKind::InvalidData, 36, "invalid UTF-8 while reading bone name 0")});

    // Header, "only\0", then the modifier's bone index.
    files.push_back({"missing_bone.movala", MovalaBuilder().bone(MovalaBone("only")).modifier(1, 0).build(),
                     at(kadrun::ErrorKind::InvalidData, 41,
                        "bone 1 does not exist (1 bones) while reading bone index of modifier 0")});

    // Two shape names; vertex 1 of mesh 0 names shape 5.
    FormeldBuilder shapes;
    FormeldMesh mesh;
    mesh.vertex({0, 0, 0}).vertex({1, 0, 0}).blend(1, 5, {0, 1, 0});
    shapes.mesh(std::move(mesh)).blend_shape_name("smile").blend_shape_name("blink");
    // The block: signature, name count, "smile\0blink\0", vertex 0's entry count (0),
    // vertex 1's entry count, then the entry.
    const std::size_t entry = shapes.sections().blend_block + 8 + 8 + 12 + 4 + 4;
    files.push_back({"shape_index.formeld", shapes.build(),
                     at(kadrun::ErrorKind::InvalidData, entry,
                        "shape index 5 of vertex 1 is not below the name count 2 while reading blend-shape "
                        "entries of mesh 0")});

    files.push_back({"gigabytes.formeld", FormeldBuilder().bone_count_claim(4000000000u).build(),
                     at(kadrun::ErrorKind::UnexpectedEof, 29,
                        "a count of 4000000000 needs at least 6 bytes each, more than the 0 bytes left while "
                        "reading bones")});

    BrokenFile missing{"missing.formeld", {},
                       kadrun::make_error(kadrun::ErrorKind::Io, "cannot open: No such file or directory"), true};
    files.push_back(std::move(missing));
    return files;
}

// Path arguments that give no file, with the reason both tools give.
struct EmptyCase {
    std::string argument;  // relative to the test folder
    torvex::EmptyArgument expected;
};

class BrokenInputs : public ::testing::Test {
protected:
    void SetUp() override {
        for (BrokenFile& file : files_) {
            const std::string path = file.absent ? folder_.file(file.name) : folder_.write(file.name, file.bytes);
            file.expected.file = path;
            paths_.push_back(path);
        }
        // A folder given where a file is expected, a mistyped folder and a mistyped option.
        folder_.folder("models.formeld");
        empties_ = {
            {folder_.file("models.formeld"), torvex::EmptyArgumentReason::EmptyFolder, 0},
            {folder_.file("assests"), torvex::EmptyArgumentReason::Missing, ENOENT},
        };
        for (const torvex::EmptyArgument& empty : empties_) paths_.push_back(empty.argument);
    }

    TempFolder folder_;
    std::vector<BrokenFile> files_ = broken_files();
    std::vector<torvex::EmptyArgument> empties_;
    std::vector<std::string> paths_;
};

TEST_F(BrokenInputs, TorvexInfoNamesFileOffsetAndField) {
    const torvex::testing::ChildRun text = run_info(paths_);
    EXPECT_EQ(text.exit_status, 1) << text.err;
    EXPECT_EQ(text.out, "");
    const std::vector<std::string> lines = split_lines(text.err);
    ASSERT_EQ(lines.size(), files_.size() + empties_.size()) << text.err;
    for (std::size_t i = 0; i < files_.size(); ++i) EXPECT_EQ(lines[i], kadrun::describe(files_[i].expected));
    EXPECT_EQ(lines[files_.size()], folder_.file("models.formeld") +
                                        ": a folder without .movala or .formeld files (subfolders are not searched)");
    EXPECT_EQ(lines[files_.size() + 1], folder_.file("assests") + ": not found: No such file or directory");

    const torvex::testing::ChildRun json = run_info(paths_, {"--json"});
    EXPECT_EQ(json.exit_status, 1);
    for (const BrokenFile& file : files_)
        EXPECT_NE(json.out.find("\"error\": " + torvex::error_json(file.expected)), std::string::npos)
            << file.name << "\n" << json.out;
    for (const torvex::EmptyArgument& empty : empties_)
        EXPECT_NE(json.out.find(torvex::empty_argument_json(empty)), std::string::npos)
            << empty.argument << "\n" << json.out;
}

TEST_F(BrokenInputs, TheRunReportGivesTheSameErrors) {
    const std::string report_path = folder_.file("report.jsonl");
    const torvex::testing::ChildRun run = run_torvex(paths_, folder_.path(), {"TORVEX_REPORT=" + report_path});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> lines = split_lines(torvex::testing::read_text_file(report_path));
    // The two empty arguments, one line per file in conversion order, the totals.
    ASSERT_EQ(lines.size(), empties_.size() + files_.size() + 1) << torvex::testing::read_text_file(report_path);
    for (std::size_t i = 0; i < empties_.size(); ++i) EXPECT_EQ(lines[i], torvex::empty_argument_json(empties_[i]));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string& line = lines[empties_.size() + i];
        const std::string& path = files_[i].expected.file;
        EXPECT_TRUE(line.starts_with("{\"type\": \"file\", \"path\": " + kadrun::json_string(path) +
                                     ", \"output\": " + kadrun::json_string(path.substr(0, path.rfind('.')) + ".nexa") +
                                     ", \"status\": \"failed\", \"error\": " +
                                     torvex::error_json(files_[i].expected) + ", \"input_size\": "))
            << line;
        EXPECT_NE(line.find("\"output_size\": null, \"elapsed_ns\": "), std::string::npos) << line;
    }
    EXPECT_TRUE(lines.back().starts_with("{\"type\": \"totals\", \"found\": 7, \"converted\": 0, \"failed\": 7, "
                                         "\"elapsed_ns\": "))
        << lines.back();
}

}  // namespace
