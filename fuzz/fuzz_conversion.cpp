// One whole conversion: the input is written as a source file into a temporary folder and
// converted by its route (read, scale, export, write). Afterwards the folder must hold
// either the input alone (the route returned an error) or the input and a Nexa file
// that passes the Nexa checker (the route succeeded); nothing else may be left there.
//
// Input layout: byte 0 chooses the route (bit 0: 0 Movala, 1 Formeld) and the scale
// (bits 1-2); the remaining bytes are the source file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_checks.hpp"
#include "nexa_output_check.hpp"
#include "routes.hpp"
#include "temp_folder.hpp"

namespace {

constexpr std::array<float, 4> scales{1.0f, 0.01f, -2.5f, 100.0f};

void write_source(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) torvex::fuzz::fail("cannot write the source file", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const torvex::testing::TempFolder folder("torvex-fuzz");
    if (size == 0) return 0;
    const bool model = (data[0] & 1) != 0;
    const float scale = scales[(data[0] >> 1) & 3];
    const std::string source_name = model ? "in.formeld" : "in.movala";
    const std::string source = folder.file(source_name);
    const std::string output = folder.file("in.nexa");

    write_source(source, data + 1, size - 1);
    const kadrun::Result<void> converted =
        model ? torvex::convert_model(source, scale) : torvex::convert_animation(source, scale);

    // Sorted, and both source names sort before "in.nexa".
    const std::vector<std::string> names = folder.entries();
    if (converted) {
        if (names != std::vector<std::string>{source_name, "in.nexa"})
            torvex::fuzz::fail("a successful conversion must leave exactly the input and its output");
        torvex::fuzz::require_valid_nexa_file(output);
    } else {
        torvex::fuzz::require_clean_error(converted.error());
        if (names != std::vector<std::string>{source_name})
            torvex::fuzz::fail("a failed conversion must leave no output behind",
                               converted.error().message);
    }
    folder.clear();
    return 0;
}
