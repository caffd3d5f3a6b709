#pragma once
// Runs a format reader over a file or over bytes in memory, the same way for every
// source format. A format reader is a class constructed over a BufferedFileReader
// positioned at the start of a file, whose read() returns the file's contents or an error.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "kadrun/result.hpp"
#include "torvex/buffered_file_reader.hpp"

namespace torvex {

// The file at `path`, opened read-only; a failure to open it is the result.
template <class FormatReader>
auto run_on_file(std::string_view path) -> decltype(std::declval<FormatReader&>().read()) {
    KADRUN_TRY_ASSIGN(BufferedFileReader reader, BufferedFileReader::open(path));
    return FormatReader(reader).read();
}

// The bytes of a whole file, kept alive by the caller; `label` stands for the path in messages.
template <class FormatReader>
auto run_on_memory(std::span<const std::byte> bytes, std::string label)
    -> decltype(std::declval<FormatReader&>().read()) {
    BufferedFileReader reader = BufferedFileReader::from_memory(bytes, std::move(label));
    return FormatReader(reader).read();
}

}  // namespace torvex
