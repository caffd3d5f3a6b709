#pragma once
// Cross-references: nodes name one another by hash, so every hash must be unique and
// every reference property of the schemas must name a node of the same file.

#include <vector>

#include "kadrun/nexa_check.hpp"

namespace kadrun::nexa_check::detail {

void check_references(const NexaFileView& file, std::vector<NexaProblem>& problems);

}  // namespace kadrun::nexa_check::detail
