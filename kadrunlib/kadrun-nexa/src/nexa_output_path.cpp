#include <string>

#include "kadrun/nexa_node.hpp"
#include "kadrun/path_name.hpp"

namespace kadrun {

std::string nexa_output_path(std::string_view source_path) {
    const auto name = path_file_name(source_path);
    if (!name) return std::string(source_path);
    // Keep everything up to the end of the stem; trailing '/' and "/." go with the
    // extension, so "dir/a.movala/" gives "dir/a.nexa".
    const std::size_t name_start = static_cast<std::size_t>(name->data() - source_path.data());
    std::string output(source_path.substr(0, name_start + file_name_stem(*name).size()));
    output += ".nexa";
    return output;
}

}  // namespace kadrun
