// The animation route: a Movala file in, a Nexa file out beside it.
#include "kadrun/animation_file_type_nexa.hpp"
#include "movala.hpp"
#include "routes.hpp"

namespace torvex {

kadrun::Result<void> convert_animation(std::string_view path, float scale) {
    KADRUN_TRY_ASSIGN(kadrun::Animation animation, movala::read_animation(path));
    animation.scale(scale);
    return kadrun::animation_file_type_nexa::to_nexa(path, animation);
}

}  // namespace torvex
