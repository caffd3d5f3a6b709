/*
 * Implements the checks: fail prints the broken rule to stderr, adding ": detail" only when a
 * detail is given, then aborts; require_clean_error fails on an empty message.
 */
#include "fuzz_checks.hpp"

#include <cstdio>
#include <cstdlib>

namespace torvex::fuzz {

void fail(std::string_view rule, std::string_view detail) {
    std::fprintf(stderr, "fuzz check failed: %.*s%s%.*s\n", static_cast<int>(rule.size()),
                 rule.data(), detail.empty() ? "" : ": ", static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

void require_clean_error(const kadrun::Error& error) {
    if (error.message.empty()) fail("an error without a message");
}

}  // namespace torvex::fuzz
