// The read(2) of test programs that inject read failures; see read_fault.hpp.
#include "read_fault.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace torvex::testing {

// The one fault every read below consults; read_with_fault arms it for a single descriptor and
// resets it afterwards, so other descriptors are untouched.
ReadFault read_fault;

}  // namespace torvex::testing

extern "C" ssize_t read(int descriptor, void* destination, size_t size) {
    auto& fault = torvex::testing::read_fault;
    if (descriptor == fault.descriptor) {
        // Pending interruptions are spent first, one EINTR per call, before any byte counts toward
        // fail_at.
        if (fault.interruptions > 0) {
            --fault.interruptions;
            errno = EINTR;
            return -1;
        }
        if (fault.delivered >= fault.fail_at) {
            errno = EIO;
            return -1;
        }
        // Clamp so delivered never passes fail_at: with fail_at 10, delivered 8 and size 4096,
        // only 2 bytes are asked for, and the next call fails with EIO.
        size = static_cast<size_t>(std::min<std::uint64_t>(size, fault.fail_at - fault.delivered));
    }
    // The system call is made directly because calling read here would recurse into this function.
    const auto got = static_cast<ssize_t>(::syscall(SYS_read, descriptor, destination, size));
    if (descriptor == fault.descriptor && got > 0) fault.delivered += static_cast<std::uint64_t>(got);
    return got;
}
