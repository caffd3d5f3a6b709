#include "buffered_file_reader.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "byte_writer.hpp"
#include "temp_folder.hpp"

namespace torvex {
namespace {

using fixtures::ByteWriter;
using testing::TempFolder;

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

TEST(BufferedFileReader, ExactReadsOfAnySizeDeliverTheFileInOrder) {
    TempFolder folder;
    const auto bytes = pattern(30000);
    const std::string path = folder.write("pattern.bin", bytes);
    // Each row is a sequence of read sizes: reads that cross the buffer boundary, reads
    // of exactly a buffer, and large reads that start with an empty or a partly full buffer.
    const std::vector<std::vector<std::size_t>> sequences = {
        {8190, 5, 100},      {8192, 8192, 1},     {1, 8192, 8192, 8192}, {3, 10000, 5000},
        {30000},             {8191, 1, 1, 16384}, {4096, 4096, 4096},    {0, 7, 0, 9000},
    };
    for (const auto& sizes : sequences) {
        auto reader = open_or_fail(path);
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

TEST(BufferedFileReader, DecodesLittleEndianFieldsAlsoAcrossTheBufferBoundary) {
    TempFolder folder;
    ByteWriter writer;
    writer.zeros(8190).u32(0xA1B2C3D4).u16(0xBEEF).u64(0x0102030405060708ULL).f32(-2.5f).u8(0x7F);
    const std::string path = folder.write("fields.bin", writer.data());
    auto reader = open_or_fail(path);
    ASSERT_TRUE(reader.skip(8190, "padding"));
    EXPECT_EQ(reader.read_u32("u32").value(), 0xA1B2C3D4u);
    EXPECT_EQ(reader.read_u16("u16").value(), 0xBEEFu);
    EXPECT_EQ(reader.read_u64("u64").value(), 0x0102030405060708ULL);
    EXPECT_EQ(reader.read_f32("f32").value(), -2.5f);
    EXPECT_EQ(reader.read_u8("u8").value(), 0x7Fu);
    EXPECT_EQ(reader.remaining(), 0u);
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
    TempFolder folder;
    for (const auto& c : cases) {
        EXPECT_EQ(sized_index_width(c.count), c.width);
        ByteWriter writer;
        writer.sized(c.count, c.value).u8(0x55);
        const std::string path = folder.write("sized.bin", writer.data());
        auto reader = open_or_fail(path);
        EXPECT_EQ(reader.read_sized(c.count, "index").value(), c.value) << c.count;
        EXPECT_EQ(reader.offset(), c.width) << c.count;
        EXPECT_EQ(reader.read_u8("marker").value(), 0x55u) << c.count;
    }
}

TEST(BufferedFileReader, ReadsStringsAcrossRefills) {
    TempFolder folder;
    const std::string long_text(20000, 'a');
    const std::string padding(4762, 'p');
    const std::string unicode = "B\xC3\xA4r \xE2\x82\xAC";  // two- and three-byte sequences
    ByteWriter writer;
    // The long string starts just before the first buffer's end and spans three refills;
    // the padding puts the multi-byte text across the fourth boundary (byte 32768).
    writer.zeros(8000).cstring(long_text).cstring("").cstring(padding).cstring(unicode).cstring("tail");
    const std::string path = folder.write("strings.bin", writer.data());
    auto reader = open_or_fail(path);
    std::vector<std::byte> lead(8000);
    ASSERT_TRUE(reader.read_exact(lead, "lead"));
    EXPECT_EQ(reader.read_cstring("long").value(), long_text);
    EXPECT_EQ(reader.offset(), 28001u);
    EXPECT_EQ(reader.read_cstring("empty").value(), "");
    EXPECT_EQ(reader.read_cstring("padding").value(), padding);
    EXPECT_EQ(reader.offset(), 32765u);
    EXPECT_EQ(reader.read_cstring("unicode").value(), unicode);
    EXPECT_EQ(reader.read_cstring("tail").value(), "tail");
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(BufferedFileReader, RefusesInvalidUtf8WithTheOffsetOfTheString) {
    TempFolder folder;
    ByteWriter writer;
    writer.u32(7).bytes("bo\xFFne").u8(0);
    const std::string path = folder.write("bad.bin", writer.data());
    auto reader = open_or_fail(path);
    ASSERT_TRUE(reader.read_u32("lead"));
    auto text = reader.read_cstring("bone name 0");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind, kadrun::ErrorKind::InvalidData);
    EXPECT_EQ(text.error().message, path + ": invalid UTF-8 at byte 4 while reading bone name 0");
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
        EXPECT_EQ(value.error().message, path + ": unexpected end of file at byte 2 while reading frame rate");
    }
    {
        auto reader = open_or_fail(path);
        ASSERT_TRUE(reader.read_u16("lead"));
        auto text = reader.read_cstring("unterminated name");
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().kind, kadrun::ErrorKind::UnexpectedEof);
    }
    {
        auto reader = open_or_fail(path);
        std::vector<std::byte> big(9000);
        auto read = reader.read_exact(big, "big block");
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().kind, kadrun::ErrorKind::UnexpectedEof);
    }
    const std::string empty = folder.write("empty.bin", {});
    auto reader = open_or_fail(empty);
    EXPECT_EQ(reader.file_size(), 0u);
    EXPECT_FALSE(reader.read_u8("anything"));
}

TEST(BufferedFileReader, SkipsInsideAndPastTheBuffer) {
    TempFolder folder;
    const auto bytes = pattern(30000);
    const std::string path = folder.write("pattern.bin", bytes);
    auto reader = open_or_fail(path);
    ASSERT_TRUE(reader.read_u8("first"));        // fills the buffer
    ASSERT_TRUE(reader.skip(1, "inside"));       // stays in the buffer
    EXPECT_EQ(reader.read_u8("third").value(), std::to_integer<std::uint8_t>(pattern_byte(2)));
    ASSERT_TRUE(reader.skip(8189, "to the end"));  // exactly to the buffer's end
    EXPECT_EQ(reader.offset(), 8192u);
    ASSERT_TRUE(reader.skip(1, "after the buffer"));  // seeks
    EXPECT_EQ(reader.read_u8("next").value(), std::to_integer<std::uint8_t>(pattern_byte(8193)));
    ASSERT_TRUE(reader.skip(10000, "beyond"));  // part in the buffer, the rest by seeking
    EXPECT_EQ(reader.offset(), 18194u);
    EXPECT_EQ(reader.read_u8("after").value(), std::to_integer<std::uint8_t>(pattern_byte(18194)));
    ASSERT_TRUE(reader.skip(50000, "past the end"));  // not an error by itself
    EXPECT_EQ(reader.remaining(), 0u);
    auto after_end = reader.read_u8("past the end");
    ASSERT_FALSE(after_end);
    EXPECT_EQ(after_end.error().kind, kadrun::ErrorKind::UnexpectedEof);
}

TEST(BufferedFileReader, CountsMustFitInTheRemainingBytes) {
    TempFolder folder;
    const std::string path = folder.write("forty.bin", pattern(40));
    auto reader = open_or_fail(path);
    ASSERT_TRUE(reader.skip(36, "header"));
    EXPECT_TRUE(reader.check_count(4, 1, "bone names"));
    EXPECT_TRUE(reader.check_count(2, 2, "bone names"));
    EXPECT_TRUE(reader.check_count(0, 100, "bone names"));
    auto refused = reader.check_count(4000000000ULL, 1, "bone names");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, kadrun::ErrorKind::UnexpectedEof);
    EXPECT_NE(refused.error().message.find("at byte 36 while reading bone names"), std::string::npos)
        << refused.error().message;
    EXPECT_FALSE(reader.check_count(3, 2, "keys"));
    EXPECT_FALSE(reader.check_count(UINT64_MAX, UINT64_MAX, "keys"));  // no overflow
}

TEST(BufferedFileReader, RefusesMissingFilesFoldersAndDevices) {
    TempFolder folder;
    for (const std::string& path : {folder.file("missing.movala"), folder.path().string(), std::string("/dev/null")}) {
        auto reader = BufferedFileReader::open(path);
        ASSERT_FALSE(reader) << path;
        EXPECT_EQ(reader.error().kind, kadrun::ErrorKind::Io) << path;
        EXPECT_EQ(reader.error().message.rfind(path + ": ", 0), 0u) << reader.error().message;
    }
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
        ::_exit(!reader && reader.error().message == fifo + ": not a regular file" ? 0 : 1);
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

TEST(BufferedFileReader, ReadsADescriptorFromItsFirstByte) {
    const int descriptor = ::memfd_create("movala", MFD_CLOEXEC);
    ASSERT_NE(descriptor, -1);
    const char text[] = "hello\0world";
    ASSERT_EQ(::write(descriptor, text, sizeof text), static_cast<ssize_t>(sizeof text));
    auto reader = BufferedFileReader::from_descriptor(descriptor, "memory");
    ASSERT_TRUE(reader) << reader.error().message;
    EXPECT_EQ(reader->file_size(), sizeof text);
    EXPECT_EQ(reader->read_cstring("first").value(), "hello");
    EXPECT_EQ(reader->read_cstring("second").value(), "world");
    auto end = reader->read_u8("end");
    ASSERT_FALSE(end);
    EXPECT_EQ(end.error().message, "memory: unexpected end of file at byte 12 while reading end");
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
