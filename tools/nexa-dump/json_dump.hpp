#pragma once
// The tree as one JSON document with every value, for scripts.

#include "output_sink.hpp"
#include "torvex/nexa_reader.hpp"

namespace nexa_dump {

void write_json_dump(const torvex::NexaFileView& file, OutputSink& out);

}  // namespace nexa_dump
