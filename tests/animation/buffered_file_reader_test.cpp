#include "torvex/buffered_file_reader.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "byte_writer.hpp"
#include "faulty_source.hpp"
#include "temp_folder.hpp"

namespace torvex {
namespace {

using fixtures::ByteWriter;
using testing::SourceFaults;
using testing::TempFolder;

// The name that stands for the path in messages of readers over memory.
constexpr std::string_view label = "test.bin";

// The reader's buffer: the sizes below are chosen around it, so that reads cross its
// boundaries, fill it exactly or bypass it.
constexpr std::size_t buffer = BufferedFileReader::buffer_size;
// A file of three buffers and a bit.
constexpr std::size_t pattern_size = 3 * buffer + 5424;

// Byte i of the pattern file; 251 is prime, so no two buffer-sized windows look alike.
std::byte pattern_byte(std::size_t i) { return static_cast<std::byte>(i % 251); }

std::vector<std::byte> pattern(std::size_t size) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern_byte(i);
    return bytes;
}

BufferedFileReader open_or_fail(const std::string& path) {
    auto reader = BufferedFileReader::open(path);
    if (!reader) ADD_FAILURE() << reader.error().message;
    return std::move(reader).value();
}

BufferedFileReader memory_reader(const std::vector<std::byte>& bytes) {
    return BufferedFileReader::from_memory(bytes, std::string(label));
}

// The kinds of source a reader is tested over: the file, memory, and a source whose
// reads are interrupted and cut short (as reads of a pipe or a network file may be).
enum class SourceKind { File, Memory, ShortReads };
constexpr SourceKind every_source[] = {SourceKind::File, SourceKind::Memory, SourceKind::ShortReads};

const char* name_of(SourceKind kind) {
    return kind == SourceKind::File ? "file" : kind == SourceKind::Memory ? "memory" : "short reads";
}

// A reader of `bytes` through `kind` of source; the file is written into `folder`.
BufferedFileReader reader_over(SourceKind kind, const std::vector<std::byte>& bytes, const TempFolder& folder) {
    switch (kind) {
        case SourceKind::File: return open_or_fail(folder.write("source.bin", bytes));
        case SourceKind::Memory: return memory_reader(bytes);
        case SourceKind::ShortReads: break;
    }
    return testing::faulty_reader(bytes, SourceFaults{.interruptions = 2, .longest_read = 1000}, std::string(label));
}

TEST(BufferedFileReader, ExactReadsOfAnySizeDeliverTheFileInOrder) {
    TempFolder folder;
    const auto bytes = pattern(pattern_size);
    // Each row is a sequence of read sizes: reads that cross the buffer boundary, reads
    // of exactly a buffer, and large reads that start with an empty or a partly full buffer.
    const std::vector<std::vector<std::size_t>> sequences = {
        {buffer - 2, 5, 100},         {buffer, buffer, 1},
        {1, buffer, buffer, buffer},  {3, buffer + 1808, 5000},
        {pattern_size},               {buffer - 1, 1, 1, 2 * buffer},
        {buffer / 2, buffer / 2, buffer / 2}, {0, 7, 0, buffer + 808},
    };
    for (const SourceKind kind : every_source) {
        for (const auto& sizes : sequences) {
            SCOPED_TRACE(name_of(kind));
            auto reader = reader_over(kind, bytes, folder);
            EXPECT_EQ(reader.file_size(), bytes.size());
            std::size_t at = 0;
            for (std::size_t size : sizes) {
                std::vector<std::byte> out(size);
                ASSERT_TRUE(reader.read_exact(out, "block")) << "read of " << size << " at " << at;
                for (std::size_t i = 0; i < size; ++i)
                    ASSERT_EQ(out[i], pattern_byte(at + i)) << "byte " << at + i;
                at += size;
                EXPECT_EQ(reader.offset(), at);
                EXPECT_EQ(reader.remaining(), bytes.size() - at);
            }
        }
    }
}

// The source is asked for whole buffers, and a large read that meets an empty buffer
// goes straight into the destination.
TEST(BufferedFileReader, RefillsTheBufferWithWholeBuffersAndReadsLargeBlocksStraightIn) {
    const auto bytes = pattern(pattern_size);
    const struct {
        std::vector<std::size_t> reads;
        std::vector<std::size_t> requests;
    } cases[] = {
        // The last read empties the buffer (buffer - 103 bytes) first.
        {{buffer - 2, 5, 100, 2 * buffer + 3616}, {buffer, buffer, buffer + 3719}},
        {{buffer, buffer, 1}, {buffer, buffer, buffer}},
        {{pattern_size}, {pattern_size}},
        {{1, 2 * buffer - 384}, {buffer, buffer}},  // buffer - 1 from the buffer leave less than a buffer
    };
    for (const auto& c : cases) {
        const testing::FaultySource* source = nullptr;
        auto reader = testing::faulty_reader(bytes, SourceFaults{}, std::string(label), &source);
        for (const std::size_t size : c.reads) {
            std::vector<std::byte> out(size);
            ASSERT_TRUE(reader.read_exact(out, "block"));
        }
        EXPECT_EQ(source->requests(), c.requests) << c.reads.size() << " reads, first " << c.reads[0];
    }
}

TEST(BufferedFileReader, DecodesLittleEndianFieldsAlsoAcrossTheBufferBoundary) {
    TempFolder folder;
    ByteWriter writer;
    writer.zeros(buffer - 2).u32(0xA1B2C3D4).u16(0xBEEF).u64(0x0102030405060708ULL).f32(-2.5f).u8(0x7F);
    for (const SourceKind kind : every_source) {
        SCOPED_TRACE(name_of(kind));
        auto reader = reader_over(kind, writer.data(), folder);
        ASSERT_TRUE(reader.skip(buffer - 2, "padding"));
        EXPECT_EQ(reader.read_u32("u32").value(), 0xA1B2C3D4u);
        EXPECT_EQ(reader.read_u16("u16").value(), 0xBEEFu);
        EXPECT_EQ(reader.read_u64("u64").value(), 0x0102030405060708ULL);
        EXPECT_EQ(reader.read_f32("f32").value(), -2.5f);
        EXPECT_EQ(reader.read_u8("u8").value(), 0x7Fu);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(BufferedFileReader, SizedIndexWidthFollowsTheCount) {
    const struct {
        std::uint64_t count;
        std::size_t width;
        std::uint32_t value;
    } cases[] = {
        {0, 1, 200},       {255, 1, 254},         {256, 2, 300},
        {65535, 2, 65534}, {65536, 4, 70000},     {4294967295ULL, 4, 4000000000u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sized_index_width(c.count), c.width);
        ByteWriter writer;
        writer.sized(c.count, c.value).u8(0x55);
        EXPECT_EQ(load_sized(writer.data().data(), c.width), c.value) << c.count;
        auto reader = memory_reader(writer.data());
        EXPECT_EQ(reader.read_sized(c.count, "index").value(), c.value) << c.count;
        EXPECT_EQ(reader.offset(), c.width) << c.count;
        EXPECT_EQ(reader.read_u8("marker").value(), 0x55u) << c.count;
    }
}

TEST(BufferedFileReader, ReadsStringsAcrossRefills) {
    TempFolder folder;
    const std::string long_text(2 * buffer + 3616, 'a');
    const std::string padding(buffer - 3430, 'p');
    const std::string unicode = "B\xC3\xA4r \xE2\x82\xAC";  // two- and three-byte sequences
    ByteWriter writer;
    // The long string starts just before the first buffer's end and spans three refills;
    // the padding puts the multi-byte text across the fourth boundary.
    writer.zeros(buffer - 192).cstring(long_text).cstring("").cstring(padding).cstring(unicode).cstring("tail");
    for (const SourceKind kind : every_source) {
        SCOPED_TRACE(name_of(kind));
        auto reader = reader_over(kind, writer.data(), folder);
        std::vector<std::byte> lead(buffer - 192);
        ASSERT_TRUE(reader.read_exact(lead, "lead"));
        EXPECT_EQ(reader.read_cstring("long").value(), long_text);
        EXPECT_EQ(reader.offset(), 3 * buffer + 3425);
        EXPECT_EQ(reader.read_cstring("empty").value(), "");
        EXPECT_EQ(reader.read_cstring("padding").value(), padding);
        EXPECT_EQ(reader.offset(), 4 * buffer - 3);
        EXPECT_EQ(reader.read_cstring("unicode").value(), unicode);
        EXPECT_EQ(reader.read_cstring("tail").value(), "tail");
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(BufferedFileReader, RefusesInvalidUtf8WithTheOffsetOfTheString) {
    ByteWriter writer;
    writer.u32(7).bytes("bo\xFFne").u8(0);
    auto reader = memory_reader(writer.data());
    ASSERT_TRUE(reader.read_u32("lead"));
    auto text = reader.read_cstring("bone name 0");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, kadrun::ErrorKind::InvalidData);
    EXPECT_EQ(text.error().message, "invalid UTF-8 while reading bone name 0");
    EXPECT_EQ(text.error().file, "test.bin");
    EXPECT_EQ(text.error().offset, 4u);
    EXPECT_EQ(kadrun::describe(text.error()), "test.bin: offset 4: invalid UTF-8 while reading bone name 0");
}

TEST(BufferedFileReader, EndOfFileIsAnErrorThatNamesTheField) {
    TempFolder folder;
    ByteWriter writer;
    writer.u16(1).bytes("abc");
    const std::string path = folder.write("short.bin", writer.data());
    {
        auto reader = open_or_fail(path);
        ASSERT_TRUE(reader.read_u16("lead"));
        auto value = reader.read_u32("frame rate");
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().kind, kadrun::ErrorKind::UnexpectedEof);
        EXPECT_EQ(kadrun::describe(value.error()),
                  path + ": offset 2: unexpected end of file while reading frame rate");
    }
    {
        auto reader = memory_reader(writer.data());
        ASSERT_TRUE(reader.read_u16("lead"));
        auto text = reader.read_cstring("unterminated name");
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().kind, kadrun::ErrorKind::UnexpectedEof);
    }
    {
        auto reader = memory_reader(writer.data());
        std::vector<std::byte> big(9000);
        auto read = reader.read_exact(big, "big block");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, kadrun::ErrorKind::UnexpectedEof);
    }
    for (const SourceKind kind : every_source) {
        auto reader = reader_over(kind, {}, folder);
        EXPECT_EQ(reader.file_size(), 0u) << name_of(kind);
        auto value = reader.read_u8("anything");
        ASSERT_FALSE(value) << name_of(kind);
        EXPECT_EQ(value.error().kind, kadrun::ErrorKind::UnexpectedEof) << name_of(kind);
    }
}

TEST(BufferedFileReader, SkipsInsideAndPastTheBuffer) {
    TempFolder folder;
    const auto bytes = pattern(pattern_size);
    for (const SourceKind kind : every_source) {
        SCOPED_TRACE(name_of(kind));
        auto reader = reader_over(kind, bytes, folder);
        ASSERT_TRUE(reader.read_u8("first"));        // fills the buffer
        ASSERT_TRUE(reader.skip(1, "inside"));       // stays in the buffer
        EXPECT_EQ(reader.read_u8("third").value(), std::to_integer<std::uint8_t>(pattern_byte(2)));
        ASSERT_TRUE(reader.skip(buffer - 3, "to the end"));  // exactly to the buffer's end
        EXPECT_EQ(reader.offset(), buffer);
        ASSERT_TRUE(reader.skip(1, "after the buffer"));  // seeks
        EXPECT_EQ(reader.read_u8("next").value(), std::to_integer<std::uint8_t>(pattern_byte(buffer + 1)));
        ASSERT_TRUE(reader.skip(buffer + 1808, "beyond"));  // part in the buffer, the rest by seeking
        EXPECT_EQ(reader.offset(), 2 * buffer + 1810);
        EXPECT_EQ(reader.read_u8("after").value(), std::to_integer<std::uint8_t>(pattern_byte(2 * buffer + 1810)));
        ASSERT_TRUE(reader.skip(2 * pattern_size, "past the end"));  // not an error by itself
        EXPECT_EQ(reader.remaining(), 0u);
        auto after_end = reader.read_u8("past the end");
        ASSERT_FALSE(after_end);
        EXPECT_EQ(after_end.error().kind, kadrun::ErrorKind::UnexpectedEof);
    }
}

// Failures of the source are errors that name the field and where it began.
TEST(BufferedFileReader, FailedReadsAndSkipsAreIoErrorsThatNameTheField) {
    const auto bytes = pattern(pattern_size);
    {
        auto reader = testing::faulty_reader(bytes, SourceFaults{.fail_at = buffer}, std::string(label));
        std::vector<std::byte> lead(buffer - 2);
        ASSERT_TRUE(reader.read_exact(lead, "lead"));
        auto value = reader.read_u32("bone count");
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().kind, kadrun::ErrorKind::Io);
        EXPECT_EQ(kadrun::describe(value.error()), "test.bin: offset " + std::to_string(buffer - 2) + ": read failed: " +
                                                       std::make_error_code(std::errc::io_error).message() +
                                                       " while reading bone count");
    }
    {
        auto reader = testing::faulty_reader(bytes, SourceFaults{.failing_skips = true}, std::string(label));
        ASSERT_TRUE(reader.read_u8("first"));
        ASSERT_TRUE(reader.skip(1, "inside the buffer"));  // needs no seek
        auto skipped = reader.skip(2 * buffer, "lead byte of bone 3");
        ASSERT_FALSE(skipped);
        EXPECT_EQ(skipped.error().kind, kadrun::ErrorKind::Io);
        EXPECT_EQ(kadrun::describe(skipped.error()), "test.bin: offset 2: seek failed: " +
                                                         std::make_error_code(std::errc::io_error).message() +
                                                         " while reading lead byte of bone 3");
    }
}

TEST(BufferedFileReader, CountsMustFitInTheRemainingBytes) {
    const auto bytes = pattern(40);
    auto reader = memory_reader(bytes);
    ASSERT_TRUE(reader.skip(36, "header"));
    EXPECT_TRUE(reader.check_count(4, 1, "bone names"));
    EXPECT_TRUE(reader.check_count(2, 2, "bone names"));
    EXPECT_TRUE(reader.check_count(0, 100, "bone names"));
    auto refused = reader.check_count(4000000000ULL, 1, "bone names");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, kadrun::ErrorKind::UnexpectedEof);
    EXPECT_EQ(refused.error().offset, 36u);
    EXPECT_EQ(refused.error().message,
              "a count of 4000000000 needs at least 1 bytes each, more than the 4 bytes left while reading bone names");
    EXPECT_FALSE(reader.check_count(3, 2, "keys"));
    EXPECT_FALSE(reader.check_count(UINT64_MAX, UINT64_MAX, "keys"));  // no overflow
}

TEST(BufferedFileReader, ProbesForTheBlendShapeBlock) {
    const struct {
        std::string bytes;
        bool present;
        std::uint64_t offset_after;
    } cases[] = {
        {std::string("ZVBlend\n", 8) + "rest", true, 8},
        {"ZVBlend\r", false, 8},  // any other 8 bytes end the file
        {"ZVBlend", false, 7},     // so does the end of the file
        {"", false, 0},
    };
    for (const auto& c : cases) {
        const auto bytes = std::as_bytes(std::span(c.bytes));
        auto reader = BufferedFileReader::from_memory(bytes, std::string(label));
        const auto present = reader.probe_blend_block();
        ASSERT_TRUE(present) << c.bytes;
        EXPECT_EQ(*present, c.present) << c.bytes;
        EXPECT_EQ(reader.offset(), c.offset_after) << c.bytes;
    }
    // A failing read is no end of the file: the block might be there.
    const std::string block("ZVBlend\n", 8);
    auto reader = testing::faulty_reader(std::as_bytes(std::span(block)), SourceFaults{.fail_at = 3}, std::string(label));
    const auto present = reader.probe_blend_block();
    ASSERT_FALSE(present);
    EXPECT_EQ(present.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(present.error().message.find("while reading blend-shape signature"), std::string::npos);
}

// Records come in chunks of about 64 KiB; each is handed over with its index and offset.
TEST(BufferedFileReader, ReadsRecordsInChunksWithTheirIndexAndOffset) {
    const auto bytes = pattern(3 + 3 * 30000);
    auto reader = memory_reader(bytes);
    ASSERT_TRUE(reader.skip(3, "lead"));
    std::uint64_t expected = 0;
    const auto read = reader.read_records(30000, 3, "faces", [&](const std::byte* record, std::uint64_t index,
                                                                   std::uint64_t offset) {
        EXPECT_EQ(index, expected);
        EXPECT_EQ(offset, 3 + 3 * index);
        EXPECT_EQ(record[2], pattern_byte(offset + 2));
        ++expected;
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(expected, 30000u);
    EXPECT_EQ(reader.remaining(), 0u);

    // An error from a record ends the reading with that error.
    auto again = memory_reader(bytes);
    std::uint64_t decoded = 0;
    const auto stopped = again.read_records(
        30000, 3, "faces", [&](const std::byte*, std::uint64_t index, std::uint64_t offset) -> kadrun::Result<void> {
            ++decoded;
            if (index == 25000) return again.error_at(kadrun::ErrorKind::InvalidData, offset, "face 25000");
            return kadrun::success();
        });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(decoded, 25001u);
    EXPECT_EQ(kadrun::describe(stopped.error()), "test.bin: offset 75000: invalid data while reading face 25000");
    // A record the source cannot deliver fails the chunk it belongs to.
    const auto cut = memory_reader(std::vector<std::byte>(bytes.begin(), bytes.begin() + 3 * 30000 - 1))
                         .read_records(30000, 3, "faces", [](const std::byte*, std::uint64_t, std::uint64_t) {});
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, kadrun::ErrorKind::UnexpectedEof);
}

// What the buffer holds can be taken whole; anything else is left for the checked reads,
// which then report it as if nothing had been tried.
TEST(BufferedFileReader, TakesOnlyWhatTheBufferHoldsWhole) {
    ByteWriter writer;
    writer.cstring("bone").bytes("b\xFF" "d").u8(0).zeros(buffer - 13).bytes("cut");  // "cut" ends the file
    auto reader = memory_reader(writer.data());
    EXPECT_EQ(reader.take_buffered(1), nullptr);  // nothing read yet
    EXPECT_EQ(reader.offset(), 0u);
    EXPECT_EQ(reader.take_buffered_cstring(), std::nullopt);
    EXPECT_EQ(reader.read_u8("first").value(), 'b');  // fills the buffer
    EXPECT_EQ(reader.take_buffered_cstring(), std::optional<std::string_view>("one"));
    EXPECT_EQ(reader.offset(), 5u);
    EXPECT_EQ(reader.take_buffered_cstring(), std::nullopt);  // not UTF-8: left in place
    EXPECT_EQ(reader.offset(), 5u);
    const auto invalid = reader.read_cstring("name");
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().offset, 5u);
    const std::byte* zeros = reader.take_buffered(buffer - 13);
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[0], std::byte{0});
    EXPECT_EQ(reader.offset(), buffer - 4);
    EXPECT_EQ(reader.take_buffered(4), nullptr);  // only three bytes are left
    EXPECT_EQ(reader.take_buffered_cstring(), std::nullopt);  // no zero byte before the end
    EXPECT_EQ(reader.offset(), buffer - 4);
    const auto cut = reader.read_cstring("last name");
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().kind, kadrun::ErrorKind::UnexpectedEof);
    EXPECT_EQ(cut.error().offset, buffer - 4);
}

// A field's name is a text, or a prefix with an index and a suffix, composed only when a
// message shows it; an over-long one is cut at 96 bytes.
TEST(BufferedFileReader, FieldNamesReadAsTheirMessagesShowThem) {
    const std::string long_prefix(100, 'x');
    const std::string text = "vertex block";
    const struct {
        FieldName name;
        std::string shown;
    } cases[] = {
        {FieldName("header"), "header"},
        {FieldName(text), "vertex block"},
        {FieldName("bone name", 12), "bone name 12"},
        {FieldName("key", 18446744073709551615ULL, " of curve"), "key 18446744073709551615 of curve"},
        {FieldName(long_prefix, 7), long_prefix.substr(0, 96)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name.view(), c.shown);
        EXPECT_EQ(c.name.view(), c.shown) << "composed once, shown alike again";
    }
    const std::vector<std::byte> empty;
    auto reader = memory_reader(empty);
    EXPECT_EQ(reader.read_u32(FieldName("weight", 3, " of vertex 9")).error().message,
              "unexpected end of file while reading weight 3 of vertex 9");
}

TEST(BufferedFileReader, RefusesMissingFilesFoldersAndDevices) {
    TempFolder folder;
    for (const std::string& path : {folder.file("missing.movala"), folder.path().string(), std::string("/dev/null")}) {
        auto reader = BufferedFileReader::open(path);
        ASSERT_FALSE(reader) << path;
        EXPECT_EQ(reader.error().kind, kadrun::ErrorKind::Io) << path;
        // The file as a whole: named, without an offset.
        EXPECT_EQ(reader.error().file, path) << reader.error().message;
        EXPECT_FALSE(reader.error().offset) << reader.error().message;
    }
    EXPECT_EQ(BufferedFileReader::open(folder.path().string()).error().message, "cannot read a folder as a source file");
}

TEST(BufferedFileReader, RefusesAFifoWithoutWaitingForAWriter) {
    TempFolder folder;
    const std::string fifo = folder.file("pipe.movala");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened in a child process, so that a blocking open fails this test instead of
    // hanging it.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto reader = BufferedFileReader::open(fifo);
        ::_exit(!reader && kadrun::describe(reader.error()) == fifo + ": not a regular file" ? 0 : 1);
    }
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; waited < 500 && done == 0; ++waited) {
        done = ::waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "opening a FIFO blocked";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(BufferedFileReader, MovedReaderKeepsReading) {
    TempFolder folder;
    const std::string path = folder.write("pattern.bin", pattern(100));
    auto first = open_or_fail(path);
    ASSERT_TRUE(first.skip(10, "lead"));
    ASSERT_TRUE(first.read_u8("fills"));
    BufferedFileReader second = std::move(first);
    EXPECT_EQ(second.offset(), 11u);
    EXPECT_EQ(second.read_u8("next").value(), std::to_integer<std::uint8_t>(pattern_byte(11)));
}

}  // namespace
}  // namespace torvex
