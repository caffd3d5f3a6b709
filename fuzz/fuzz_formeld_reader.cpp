// The Formeld reader on arbitrary bytes: every input ends in a model or a clean error.

#include <cstddef>
#include <cstdint>

#include "formeld.hpp"
#include "fuzz_checks.hpp"
#include "memory_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static torvex::fuzz::MemoryFile file("fuzz.formeld");
    file.assign(data, size);
    const auto model = torvex::formeld::read_model(file.path());
    if (!model) torvex::fuzz::require_clean_error(model.error());
    return 0;
}
