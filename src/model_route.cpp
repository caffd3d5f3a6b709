#include "routes.hpp"

namespace torvex {

kadrun::Result<void> convert_model(std::string_view path, float) {
    return kadrun::make_error(kadrun::ErrorKind::InvalidData,
                              std::string(path) + ": the model route is not built yet");
}

}  // namespace torvex
