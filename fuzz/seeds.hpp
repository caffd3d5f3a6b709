#pragma once
// Small, well-formed source files that together reach every section and flag of both
// formats. They seed the fuzz corpora (make_seeds writes them out) and drive the
// deterministic mutation sweep of the test suite.

#include <cstddef>
#include <string>
#include <vector>

namespace torvex::fuzz {

struct Seed {
    std::string name;
    std::vector<std::byte> bytes;
    // The bytes before the optional blend-shape block: every shorter prefix must fail.
    std::size_t required_size = 0;
    // Whether the bytes from `required_size` on open with the real block signature, so
    // that a prefix ending inside the block (after its signature) must fail too.
    bool signed_blend_block = false;
};

std::vector<Seed> movala_seeds();
std::vector<Seed> formeld_seeds();

}  // namespace torvex::fuzz
