#pragma once
// The tree as one JSON document with every value, for scripts.

#include "output_sink.hpp"
#include "kadrun/nexa_check.hpp"

namespace nexa_dump {

void write_json_dump(const kadrun::nexa_check::NexaFileView& file, OutputSink& out);

}  // namespace nexa_dump
