/*
 * Reads a written output file back and runs the Nexa checker over its bytes. An unreadable file or
 * any reported problem goes to fail.
 */
#include "nexa_output_check.hpp"

#include <vector>

#include "fuzz_checks.hpp"
#include "kadrun/nexa_check.hpp"

namespace torvex::fuzz {

using namespace kadrun::nexa_check;

void require_valid_nexa_file(const std::string& path) {
    const auto bytes = read_file_bytes(path);
    if (!bytes) fail("cannot read the written Nexa file", bytes.error().message);
    const std::vector<NexaProblem> problems = check_nexa(*bytes);
    if (problems.empty()) return;
    std::string findings;
    // Each problem gets its own indented line, so one failure lists every finding.
    for (const NexaProblem& problem : problems) findings += "\n  " + format_nexa_problem(path, problem);
    fail("the written Nexa file is not valid", findings);
}

}  // namespace torvex::fuzz
