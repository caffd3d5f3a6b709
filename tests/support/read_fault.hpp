#pragma once
// Read failures injected under a reader: a test program that links read_fault.cpp gets
// a read(2) that can be interrupted, or fail once a given number of bytes of one
// descriptor has been delivered.

#include <fcntl.h>

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace torvex::testing {

struct ReadFault {
    int descriptor = -1;
    std::uint64_t fail_at = std::numeric_limits<std::uint64_t>::max();
    int interruptions = 0;
    std::uint64_t delivered = 0;
};

// The fault read(2) applies now; none while `descriptor` is -1.
extern ReadFault read_fault;

// Opens the file at `path`, arms `with` on its descriptor, and returns what
// `read(descriptor)` returns, with the fault disarmed again.
template <typename Read>
auto read_with_fault(const std::string& path, ReadFault with, Read read) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(descriptor, -1) << path;
    read_fault = with;
    read_fault.descriptor = descriptor;
    auto result = read(descriptor);
    read_fault = ReadFault{};
    return result;
}

}  // namespace torvex::testing
