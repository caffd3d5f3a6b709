#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "kadrun/nexa_node.hpp"
#include "nexa_test_files.hpp"

namespace {

using kadrun::BufferedFileWriter;

std::vector<std::byte> pattern(std::size_t size, unsigned seed = 0) {
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xFF);
    return bytes;
}

off_t file_size(int descriptor) {
    struct stat status {};
    EXPECT_EQ(::fstat(descriptor, &status), 0);
    return status.st_size;
}

class BufferedFileWriterOnFile : public testing::Test {
protected:
    void SetUp() override {
        path_ = folder_.file("buffered");
        descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(descriptor_, 0);
        // A second descriptor, to watch what reached the file while the writer owns its own.
        watch_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(watch_, 0);
    }
    void TearDown() override { ::close(watch_); }

    nexa_test::ScratchFolder folder_;
    std::string path_;
    int descriptor_ = -1;
    int watch_ = -1;
};

TEST_F(BufferedFileWriterOnFile, SmallPiecesWaitInTheBufferUntilFlushed) {
    BufferedFileWriter writer(descriptor_);
    const auto bytes = pattern(100);
    ASSERT_TRUE(writer.write_all(bytes).has_value());
    EXPECT_EQ(file_size(watch_), 0);
    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(file_size(watch_), 100);
    ASSERT_TRUE(writer.close().has_value());
    EXPECT_EQ(nexa_test::read_bytes(path_), bytes);
}

TEST_F(BufferedFileWriterOnFile, APieceThatDoesNotFitFlushesFirst) {
    BufferedFileWriter writer(descriptor_);
    const auto first = pattern(8000, 1);
    const auto second = pattern(500, 2);
    ASSERT_TRUE(writer.write_all(first).has_value());
    EXPECT_EQ(file_size(watch_), 0);
    // Exactly filling the buffer still fits.
    ASSERT_TRUE(writer.write_all(std::span(second).first(192)).has_value());
    EXPECT_EQ(file_size(watch_), 0);
    ASSERT_TRUE(writer.write_all(std::span(second).subspan(192)).has_value());
    EXPECT_EQ(file_size(watch_), 8192);
    ASSERT_TRUE(writer.close().has_value());

    std::vector<std::byte> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(nexa_test::read_bytes(path_), expected);
}

TEST_F(BufferedFileWriterOnFile, PiecesOfTheBufferSizeOrMoreBypassIt) {
    BufferedFileWriter writer(descriptor_);
    const auto head = pattern(10, 3);
    const auto big = pattern(BufferedFileWriter::capacity, 4);
    ASSERT_TRUE(writer.write_all(head).has_value());
    ASSERT_TRUE(writer.write_all(big).has_value());
    // Flushed head, then the big piece, with nothing left held.
    EXPECT_EQ(file_size(watch_), 10 + 8192);
    ASSERT_TRUE(writer.close().has_value());

    std::vector<std::byte> expected = head;
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(nexa_test::read_bytes(path_), expected);
}

TEST_F(BufferedFileWriterOnFile, APieceOfExactlyTheBufferSizeFillsAnEmptyBuffer) {
    BufferedFileWriter writer(descriptor_);
    const auto bytes = pattern(BufferedFileWriter::capacity, 7);
    ASSERT_TRUE(writer.write_all(bytes).has_value());
    EXPECT_EQ(file_size(watch_), 0);
    ASSERT_TRUE(writer.close().has_value());
    EXPECT_EQ(nexa_test::read_bytes(path_), bytes);
}

class BufferedFileWriterOnFullDevice : public testing::Test {
protected:
    void SetUp() override {
        descriptor_ = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (descriptor_ < 0) GTEST_SKIP() << "/dev/full is not available";
    }
    int descriptor_ = -1;
};

TEST_F(BufferedFileWriterOnFullDevice, ADirectWriteReportsTheSystemError) {
    BufferedFileWriter writer(descriptor_);
    // More than the empty buffer holds, so it goes straight to the device.
    const auto result = writer.write_all(pattern(BufferedFileWriter::capacity + 1));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, kadrun::ErrorKind::Io);
    EXPECT_NE(result.error().message.find("No space left on device"), std::string::npos) << result.error().message;
}

TEST_F(BufferedFileWriterOnFullDevice, FlushAndCloseReportTheSystemError) {
    BufferedFileWriter writer(descriptor_);
    ASSERT_TRUE(writer.write_all(pattern(16)).has_value());
    const auto flushed = writer.flush();
    ASSERT_FALSE(flushed.has_value());
    EXPECT_NE(flushed.error().message.find("No space left on device"), std::string::npos);
    // The bytes are still held, so the last flush in close fails too and says so.
    const auto closed = writer.close();
    ASSERT_FALSE(closed.has_value());
    EXPECT_NE(closed.error().message.find("No space left on device"), std::string::npos);
}

TEST(BufferedFileWriterClose, ReportsACloseFailure) {
    // A descriptor closed behind the writer's back: the final close fails with EBADF.
    int descriptors[2];
    ASSERT_EQ(::pipe(descriptors), 0);
    ::close(descriptors[0]);
    ::close(descriptors[1]);
    BufferedFileWriter writer(descriptors[1]);
    const auto closed = writer.close();
    ASSERT_FALSE(closed.has_value());
    EXPECT_NE(closed.error().message.find("close"), std::string::npos) << closed.error().message;
}

std::atomic<int> alarms{0};
void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

TEST(BufferedFileWriterSignals, WritesInterruptedBySignalsStillDeliverEveryByte) {
    // A slow reader on a pipe and a fast timer whose handler does not restart calls: the
    // writer sees short writes and EINTR, and must continue both.
    struct sigaction action {};
    action.sa_handler = count_alarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);

    int descriptors[2];
    ASSERT_EQ(::pipe(descriptors), 0);

    // The reader thread blocks the signal, so it lands on the writing thread.
    sigset_t alarm_set;
    sigemptyset(&alarm_set);
    sigaddset(&alarm_set, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm_set, nullptr), 0);
    std::vector<std::byte> received;
    std::thread reader([&] {
        std::byte chunk[4096];
        for (;;) {
            const ssize_t got = ::read(descriptors[0], chunk, sizeof chunk);
            if (got <= 0) break;
            received.insert(received.end(), chunk, chunk + got);
            ::usleep(50);
        }
        ::close(descriptors[0]);
    });
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm_set, nullptr), 0);

    itimerval timer{};
    timer.it_interval.tv_usec = 200;
    timer.it_value.tv_usec = 200;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

    const auto big = pattern(2 * 1024 * 1024, 5);
    const auto small = pattern(3000, 6);
    std::vector<std::byte> expected;
    bool ok = true;
    {
        BufferedFileWriter writer(descriptors[1]);
        for (int round = 0; round < 4 && ok; ++round) {
            ok = writer.write_all(big).has_value() && writer.write_all(small).has_value();
            expected.insert(expected.end(), big.begin(), big.end());
            expected.insert(expected.end(), small.begin(), small.end());
        }
        ok = writer.close().has_value() && ok;
    }

    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    reader.join();

    EXPECT_TRUE(ok);
    EXPECT_GT(alarms.load(), 0);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected);
}

}  // namespace
