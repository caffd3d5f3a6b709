// The two ways in: a tree to show, or the list of everything wrong with a file.

#include <algorithm>

#include "nexa_references.hpp"
#include "nexa_walk.hpp"
#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check {

kadrun::Result<NexaFileView> parse_nexa(std::span<const std::byte> bytes, std::string_view file) {
    detail::Walk walk = detail::walk_nexa(bytes);
    for (const auto& finding : walk.findings)
        if (finding.breaks_structure)
            return kadrun::make_error(finding.kind, format_nexa_problem(file, finding.problem));
    return std::move(walk.file);
}

std::vector<NexaProblem> check_nexa(std::span<const std::byte> bytes) {
    detail::Walk walk = detail::walk_nexa(bytes);
    std::vector<NexaProblem> problems;
    problems.reserve(walk.findings.size());
    for (auto& finding : walk.findings) problems.push_back(std::move(finding.problem));
    // A broken tree misses nodes, and references to them would look dangling.
    if (walk.complete) detail::check_references(walk.file, problems);
    std::stable_sort(problems.begin(), problems.end(),
                     [](const NexaProblem& a, const NexaProblem& b) { return a.offset < b.offset; });
    return problems;
}

}  // namespace kadrun::nexa_check
