#include "routes.hpp"

namespace torvex {

kadrun::Result<void> convert_animation(std::string_view path, float) {
    return kadrun::make_error(kadrun::ErrorKind::InvalidData,
                              std::string(path) + ": the animation route is not built yet");
}

}  // namespace torvex
