// Writes the sample crate model: make_formeld_example <output path>
#include <cstdio>
#include <fstream>

#include "crate_example.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_formeld_example <output.formeld>\n");
        return 2;
    }
    // The bytes are built in memory before the output file is opened and truncated.
    const auto bytes = torvex::examples::crate_formeld().build();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes a failed flush of buffered bytes end with status 1.
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
