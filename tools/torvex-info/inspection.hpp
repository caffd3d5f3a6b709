#pragma once
// One source file taken through the converter's own route without writing: the reader,
// the scale, the export into a Nexa tree and the writer's size checks. So a file fails
// here if and only if the converter would fail it before writing, for the same reason.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "kadrun/result.hpp"
#include "torvex/movala.hpp"
#include "routes.hpp"

namespace torvex_info {

struct Inspection {
    std::string path;         // as gathered
    std::string output_path;  // the Nexa file the converter would write
    std::string_view format;  // the route's extension
    // On success: the scaled source, its header facts for an animation, and the size of
    // the Nexa file; otherwise the route's first error.
    std::optional<torvex::SourceAsset> asset;
    std::optional<torvex::movala::HeaderFacts> movala_header;
    std::uint64_t nexa_size = 0;
    std::optional<kadrun::Error> error;
};

Inspection inspect(const std::string& path, float scale);

}  // namespace torvex_info
