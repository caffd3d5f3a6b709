#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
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
#include "temp_folder.hpp"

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

    torvex::testing::TempFolder folder_;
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
    EXPECT_EQ(torvex::testing::read_file(path_), bytes);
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
    EXPECT_EQ(torvex::testing::read_file(path_), expected);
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
    EXPECT_EQ(torvex::testing::read_file(path_), expected);
}

// A whole buffer's worth reaches the file in one call, without a copy into the buffer.
TEST_F(BufferedFileWriterOnFile, APieceOfExactlyTheBufferSizeBypassesAnEmptyBufferToo) {
    BufferedFileWriter writer(descriptor_);
    const auto bytes = pattern(BufferedFileWriter::capacity, 7);
    ASSERT_TRUE(writer.write_all(bytes).has_value());
    EXPECT_EQ(file_size(watch_), 8192);
    ASSERT_TRUE(writer.close().has_value());
    EXPECT_EQ(torvex::testing::read_file(path_), bytes);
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

// A stand-in for write(2) that follows a script: each call takes the next step, and once
// the script is used up every call writes all it is given. Bytes that "reach the file"
// are collected in `delivered`.
struct WriteStep {
    enum Kind { Short, Interrupted, Nothing, Fails } kind;
    std::size_t bytes = 0;  // for Short: how many of the offered bytes are taken
};

struct ScriptedWrites {
    std::vector<WriteStep> script;
    std::size_t next = 0;
    std::vector<std::byte> delivered;
    std::vector<std::size_t> offered;  // the size offered to each call
};

ScriptedWrites* scripted = nullptr;

ssize_t scripted_write(int, const void* bytes, std::size_t size) {
    scripted->offered.push_back(size);
    const auto* first = static_cast<const std::byte*>(bytes);
    if (scripted->next >= scripted->script.size()) {
        scripted->delivered.insert(scripted->delivered.end(), first, first + size);
        return static_cast<ssize_t>(size);
    }
    const WriteStep step = scripted->script[scripted->next++];
    switch (step.kind) {
        case WriteStep::Short: {
            const std::size_t taken = std::min(step.bytes, size);
            scripted->delivered.insert(scripted->delivered.end(), first, first + taken);
            return static_cast<ssize_t>(taken);
        }
        case WriteStep::Interrupted: errno = EINTR; return -1;
        case WriteStep::Nothing: return 0;
        case WriteStep::Fails: errno = EIO; return -1;
    }
    return -1;
}

class BufferedFileWriterScripted : public testing::Test {
protected:
    void SetUp() override { scripted = &writes_; }
    void TearDown() override { scripted = nullptr; }
    // Any open descriptor: the scripted call never uses it, and the writer closes it.
    static int some_descriptor() { return ::open("/dev/null", O_WRONLY | O_CLOEXEC); }

    ScriptedWrites writes_;
};

TEST_F(BufferedFileWriterScripted, ShortAndInterruptedWritesAreContinued) {
    writes_.script = {{WriteStep::Short, 1000}, {WriteStep::Interrupted}, {WriteStep::Short, 5000},
                      {WriteStep::Interrupted}, {WriteStep::Short, 1}};
    BufferedFileWriter writer(some_descriptor(), scripted_write);
    const auto big = pattern(3 * BufferedFileWriter::capacity, 8);
    ASSERT_TRUE(writer.write_all(big).has_value());
    EXPECT_EQ(writes_.delivered, big);
    // Each call after a short write is offered exactly the rest.
    EXPECT_EQ(writes_.offered, (std::vector<std::size_t>{big.size(), big.size() - 1000, big.size() - 1000,
                                                         big.size() - 6000, big.size() - 6000, big.size() - 6001}));
    EXPECT_TRUE(writer.close().has_value());
}

TEST_F(BufferedFileWriterScripted, ADirectWriteOfNothingFailsWithItsOwnMessage) {
    writes_.script = {{WriteStep::Short, 100}, {WriteStep::Nothing}};
    BufferedFileWriter writer(some_descriptor(), scripted_write);
    // More than the empty buffer holds, so it goes straight to the file.
    const auto result = writer.write_all(pattern(BufferedFileWriter::capacity + 1));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, kadrun::ErrorKind::Io);
    EXPECT_EQ(result.error().message, "failed to write whole buffer");
    EXPECT_EQ(writes_.delivered.size(), 100u);
}

TEST_F(BufferedFileWriterScripted, AFlushOfNothingFailsWithItsOwnMessage) {
    writes_.script = {{WriteStep::Nothing}};
    BufferedFileWriter writer(some_descriptor(), scripted_write);
    ASSERT_TRUE(writer.write_all(pattern(10)).has_value());
    const auto result = writer.flush();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, kadrun::ErrorKind::Io);
    EXPECT_EQ(result.error().message, "failed to write the buffered data");
}

TEST_F(BufferedFileWriterScripted, AFailedFlushKeepsWhatDidNotReachTheFileInOrder) {
    // 300 of 1000 held bytes get out, then the call fails; a later flush sends the other
    // 700, from where the first one stopped.
    writes_.script = {{WriteStep::Short, 300}, {WriteStep::Fails}};
    BufferedFileWriter writer(some_descriptor(), scripted_write);
    const auto bytes = pattern(1000, 9);
    ASSERT_TRUE(writer.write_all(bytes).has_value());
    const auto failed = writer.flush();
    ASSERT_FALSE(failed.has_value());
    EXPECT_NE(failed.error().message.find("Input/output error"), std::string::npos) << failed.error().message;
    EXPECT_EQ(writes_.delivered.size(), 300u);

    ASSERT_TRUE(writer.flush().has_value());
    EXPECT_EQ(writes_.delivered, bytes);
    EXPECT_EQ(writes_.offered.back(), 700u);
    EXPECT_TRUE(writer.close().has_value());
}

TEST_F(BufferedFileWriterScripted, ClosingReportsAFailedLastFlush) {
    writes_.script = {{WriteStep::Fails}};
    BufferedFileWriter writer(some_descriptor(), scripted_write);
    ASSERT_TRUE(writer.write_all(pattern(24)).has_value());
    const auto closed = writer.close();
    ASSERT_FALSE(closed.has_value());
    EXPECT_NE(closed.error().message.find("Input/output error"), std::string::npos) << closed.error().message;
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
