#pragma once
// Runs the built converter (TORVEX_BINARY) in a child process with a time limit and,
// optionally, a cap on its address space, and collects what it printed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "child_output.hpp"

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

// How the converter ended and what it printed (standard output without colour escapes:
// NO_COLOR is set); describe() gives an account for assertion messages.
struct ConverterRun : testing::CapturedRun {
    // The lines of `out` that contain `text`.
    std::vector<std::string> lines_with(const std::string& text) const;
};

ConverterRun run_converter(const std::vector<std::string>& arguments, const ConverterLimits& limits = {});

}  // namespace torvex::robustness
