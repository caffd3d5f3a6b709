#pragma once
// A Nexa file written by hand that holds every kind of node and reference a model
// export makes, for the reader's tests.

#include "nexa_encoder.hpp"

namespace torvex::dump_tests {

using namespace torvex::testing;

// Node hashes of the model-like tree, in creation order.
namespace model {
inline constexpr std::uint64_t modl = nexa_root_hash + 1, skel = nexa_root_hash + 2, hips = nexa_root_hash + 3,
                               spine = nexa_root_hash + 4, ikhd = nexa_root_hash + 5, cnst = nexa_root_hash + 6,
                               matl = nexa_root_hash + 7, file = nexa_root_hash + 8, mesh = nexa_root_hash + 9,
                               blsh = nexa_root_hash + 10;
}

// A skinned triangle with a two-bone skeleton, an IK handle, a constraint, a textured
// material that the mesh names and a blend shape on the mesh.
inline ExpectedNode model_tree() {
    using namespace model;
    ExpectedNode bone0{"bone", hips,
                   {strings("n", {"hips"}), ints32("p", {-1}), vectors<3>("lp", {{0, 1, 0}}),
                    vectors<4>("lr", {{0, 0, 0, 1}})},
                   {}};
    ExpectedNode bone1{"bone", spine, {strings("n", {"spine"}), ints32("p", {0})}, {}};
    ExpectedNode ik{"ikhd",
                ikhd,
                {strings("n", {"reach"}), ints64("sb", {hips}), ints64("eb", {spine}), ints64("tb", {spine}),
                 ints64("pv", {hips}), ints64("pb", {spine}), bytes_of("tr", {0})},
                {}};
    ExpectedNode constraint{"cnst",
                        cnst,
                        {strings("ct", {"pt"}), ints64("cb", {hips}), ints64("tb", {spine}), bytes_of("mo", {1}),
                         bytes_of("sx", {0}), bytes_of("sy", {0}), bytes_of("sz", {0})},
                        {}};
    ExpectedNode skeleton{"skel", skel, {}, {bone0, bone1, ik, constraint}};
    ExpectedNode texture{"file", file, {strings("p", {"steel.png"})}, {}};
    ExpectedNode material{"matl", matl, {strings("n", {"steel"}), strings("t", {"pbr"}), ints64("albedo", {file})},
                      {texture}};
    ExpectedNode mesh_node{"mesh",
                       mesh,
                       {strings("n", {"body"}), bytes_of("ul", {1}), bytes_of("mi", {1}),
                        vectors<3>("vp", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                        vectors<3>("vn", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                        vectors<2>("u0", {{0, 0}, {1, 0}, {0, 1}}), bytes_of("wb", {0, 0, 1}),
                        floats("wv", {1, 1, 1}), bytes_of("f", {2, 1, 0}), ints64("m", {matl})},
                       {}};
    ExpectedNode shape{"blsh",
                   blsh,
                   {strings("n", {"smile"}), ints64("b", {mesh}), bytes_of("vi", {2}),
                    vectors<3>("vp", {{0, 1.5f, 0}}), floats("ts", {1})},
                   {}};
    ExpectedNode modl_node{"modl", modl, {}, {skeleton, material, mesh_node, shape}};
    return ExpectedNode{"root", nexa_root_hash, {}, {modl_node}};
}

}  // namespace torvex::dump_tests
