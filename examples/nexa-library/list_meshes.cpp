// list_meshes FILE...: checks each Nexa file and lists its meshes with their vertex and
// triangle counts. Exit status 1 when a file cannot be read or is not valid.
#include <cstdio>
#include <string>
#include <string_view>

#include "kadrun/nexa_check.hpp"

namespace {

namespace nexa = kadrun::nexa_check;

const nexa::NexaPropertyView* find_property(const nexa::NexaNodeView& node,
                                            std::string_view name) {
    for (const auto& property : node.properties) {
        if (property.name == name) return &property;
    }
    return nullptr;
}

// Prints every "mesh" node under `node`, depth first, and counts them.
void list_meshes(const nexa::NexaNodeView& node, int& meshes) {
    if (node.identifier_text() == "mesh") {
        const auto* name = find_property(node, "n");  // optional
        const auto* positions = find_property(node, "vp");
        const auto* faces = find_property(node, "f");  // three indices per triangle
        std::string shown = name && name->kind == nexa::NexaKind::String && name->count == 1
                                ? std::string(name->strings()[0])
                                : "(unnamed)";
        std::printf("  mesh %d \"%s\": %u vertices, %u triangles\n", meshes, shown.c_str(),
                    positions ? positions->count : 0U, faces ? faces->count / 3 : 0U);
        ++meshes;
    }
    for (const auto& child : node.children) list_meshes(child, meshes);
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        auto bytes = nexa::read_file_bytes(path);
        if (!bytes) {
            std::fprintf(stderr, "%s\n", bytes.error().message.c_str());
            status = 1;
            continue;
        }
        // The whole check first: sizes, type codes, UTF-8 and references.
        const auto problems = nexa::check_nexa(*bytes);
        if (!problems.empty()) {
            for (const auto& problem : problems)
                std::fprintf(stderr, "%s\n", nexa::format_nexa_problem(path, problem).c_str());
            status = 1;
            continue;
        }
        auto file = nexa::parse_nexa(*bytes, path);
        if (!file) {
            std::fprintf(stderr, "%s\n", file.error().message.c_str());
            status = 1;
            continue;
        }
        std::printf("%s:\n", path.c_str());
        int meshes = 0;
        for (const auto& root : file->roots) list_meshes(root, meshes);
        if (meshes == 0) std::printf("  no meshes\n");
    }
    return status;
}
