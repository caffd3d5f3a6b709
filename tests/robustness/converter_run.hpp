#pragma once
// Runs the built converter (TORVEX_BINARY) in a child process with a time limit and,
// optionally, a cap on its address space, and collects what it printed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace torvex::robustness {

struct ConverterLimits {
    std::chrono::seconds timeout{30};
    // Caps the child's address space. Under AddressSanitizer, whose shadow memory needs a
    // huge address space, the cap becomes ASan's largest single allocation instead.
    std::optional<std::size_t> memory_bytes;
    // Runs the child as the unprivileged user "nobody" when the test runs as root, for
    // whom permission bits would block nothing.
    bool unprivileged = false;
};

struct ConverterRun {
    bool timed_out = false;
    bool exited = false;         // ended by exit(), not by a signal
    int exit_status = -1;        // when `exited`
    int signal = 0;              // when ended by a signal
    std::string out;             // standard output, without colour escapes (NO_COLOR is set)
    std::string err;             // standard error

    // The lines of `out` that contain `text`.
    std::vector<std::string> lines_with(const std::string& text) const;
    // A one-line account for assertion messages.
    std::string describe() const;
};

ConverterRun run_converter(const std::vector<std::string>& arguments, const ConverterLimits& limits = {});

}  // namespace torvex::robustness
