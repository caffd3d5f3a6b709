// write_triangle FILE: writes a Nexa file holding one model with one mesh, a single
// triangle, in the layout the converter gives its models.
#include <cstdint>
#include <cstdio>
#include <span>

#include "kadrun/nexa_node.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_triangle FILE\n");
        // Exit status 2 marks wrong usage, and 1 marks a failed write.
        return 2;
    }
    using kadrun::NexaPropertyType;
    kadrun::NexaNode root = kadrun::NexaNode::root();
    // The model hangs under the root and the mesh under the model; only the root is passed to
    // write_nexa_file, as a span of one node.
    const kadrun::NexaNode model = root.create_child(kadrun::nexa_identifier("modl"));
    const kadrun::NexaNode mesh = model.create_child(kadrun::nexa_identifier("mesh"));

    mesh.create_property(NexaPropertyType::String, "n").push_string("triangle");
    const kadrun::NexaProperty positions = mesh.create_property(NexaPropertyType::Vector3, "vp");
    positions.push_vector3({0.0F, 0.0F, 0.0F});
    positions.push_vector3({1.0F, 0.0F, 0.0F});
    positions.push_vector3({0.0F, 1.0F, 0.0F});
    const kadrun::NexaProperty faces = mesh.create_property(NexaPropertyType::Byte, "f");
    // Faces are one-byte indices, three per triangle, listed 2, 1, 0; list_meshes reports this
    // mesh as 3 vertices and 3 / 3 = 1 triangle.
    for (std::uint8_t index : {2, 1, 0}) faces.push_byte(index);

    auto written = kadrun::write_nexa_file(argv[1], std::span(&root, 1));
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    return 0;
}
