// Writes the sample files into a folder: make_examples <folder> (usually examples/).
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "crate_example.hpp"
#include "walk_example.hpp"

namespace {

// Truncates any existing file; closing before the check makes a failure to flush the buffered
// bytes count too, and the path is printed on failure.
bool write_file(const std::string& path, const std::vector<std::byte>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_examples <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // && stops at the first failure, so crate.formeld is not written when walk.movala fails.
    const bool written = write_file(folder + "/walk.movala", torvex::examples::walk_movala().build()) &&
                         write_file(folder + "/crate.formeld", torvex::examples::crate_formeld().build());
    // Exit 0 when both were written, 1 when a write failed, 2 for wrong usage.
    return written ? 0 : 1;
}
