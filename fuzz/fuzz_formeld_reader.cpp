// The Formeld reader on arbitrary bytes: every input ends in a model or a clean error.

#include <cstddef>
#include <cstdint>
#include <span>

#include "torvex/formeld.hpp"
#include "fuzz_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto model = torvex::formeld::read_model(std::as_bytes(std::span(data, size)), "fuzz.formeld");
    if (!model) torvex::fuzz::require_clean_error(model.error());
    return 0;
}
