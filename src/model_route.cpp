/*
 * Reads a model with formeld::read_model, applies the scale, and writes it with to_nexa; a read
 * failure returns early.
 */
#include "formeld.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "routes.hpp"

namespace torvex {

kadrun::Result<void> convert_model(std::string_view path, float scale) {
    KADRUN_TRY_ASSIGN(kadrun::Model model, formeld::read_model(path));
    model.scale(scale);
    return kadrun::model_file_type_nexa::to_nexa(path, model);
}

}  // namespace torvex
