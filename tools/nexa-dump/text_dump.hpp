#pragma once
// The tree as indented text: a node per line with its properties below it.

#include "output_sink.hpp"
#include "kadrun/nexa_check.hpp"

namespace nexa_dump {

// Without `all_values` each property shows its first few values and how many follow.
void write_text_dump(const kadrun::nexa_check::NexaFileView& file, bool all_values, OutputSink& out);

}  // namespace nexa_dump
