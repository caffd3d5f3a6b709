/*
 * Checks how `kadrun::model_file_type_nexa::build_tree` turns a `Model` into a Nexa node tree. The
 * tree is a root whose only child is a "modl" node, which holds a skeleton, then materials, then
 * meshes, then blend shapes. Each node gets a hash of `root_hash` plus its place in a depth-first
 * creation order, and cross-references are written as the hash of the node they name. Index
 * properties take the narrowest integer kind that fits their count. A reference to a missing bone
 * or mesh fails with `InvalidData`, and `to_nexa` then leaves no file behind. The small helpers
 * below build inputs and reach the "modl" node.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kadrun/model.hpp"
#include "kadrun/model_file_type_nexa.hpp"
#include "nexa_inspect.hpp"
#include "temp_folder.hpp"

namespace {

using kadrun::Model;
using kadrun::NexaNode;
using kadrun::NexaPropertyType;
using kadrun::Vector3;
using namespace torvex::testing;

// Every expected hash below is written as an offset from this constant, so the tests depend only
// on the order of creation, not on the base value.
constexpr std::uint64_t root_hash = NexaNode::root_hash;

// On a build error this records a non-fatal gtest failure with the error message and returns a
// bare root, so the caller still gets a node and the test goes on to report its own mismatches.
NexaNode build(const Model& model) {
    auto tree = kadrun::model_file_type_nexa::build_tree(model);
    if (!tree) {
        ADD_FAILURE() << tree.error().message;
        return NexaNode::root();
    }
    return std::move(tree).value();
}

// Assumes the model node is the root's first child, which the empty-model test shows is its only
// child.
NexaNode model_node(const NexaNode& root) { return root.children()[0]; }

// A default bone with only its name set, so tests can list bones compactly and reach them by
// index.
kadrun::Bone named_bone(std::string name) {
    kadrun::Bone bone;
    bone.name = std::move(name);
    return bone;
}

// The `VertexBuffer` is sized by uv layer count, weight slots per vertex and a colour flag before
// `create_vertices` allocates `count` zeroed vertices. The slot count is what later shows up as
// the mesh's "mi" property.
kadrun::Mesh mesh_with_vertices(std::size_t count, std::uint64_t uv_layers = 0, std::uint64_t slots = 0,
                                bool colors = false) {
    kadrun::Mesh mesh;
    mesh.vertices = kadrun::VertexBuffer(uv_layers, slots, colors);
    mesh.vertices.create_vertices(count);
    return mesh;
}

// Even with no data, exactly one "modl" child is created. An empty model writes no skeleton node,
// so "modl" has no children at all.
TEST(ModelExportTest, EmptyModelIsRootWithOneEmptyModelNode) {
    const NexaNode root = build(Model{});
    EXPECT_EQ(child_identifiers(root), std::vector<std::string>{"modl"});
    EXPECT_TRUE(root.properties().empty());
    const NexaNode& modl = model_node(root);
    EXPECT_TRUE(modl.properties().empty());
    EXPECT_TRUE(modl.children().empty());
    EXPECT_EQ(modl.hash(), root_hash + 1);
}

// The order is depth-first: root, modl, skel, its bones, IK handles and constraints, then each
// material followed by its file children, then meshes, then blend shapes.
TEST(ModelExportTest, HashesFollowCreationOrder) {
    Model model;
    model.skeleton.bones = {named_bone("a"), named_bone("b")};
    model.skeleton.ik_handles.push_back({.start_bone = 0, .end_bone = 1});
    model.skeleton.constraints.push_back({.constraint_bone = 1, .target_bone = 0});
    model.materials.push_back({.name = "m0", .textures = {{"a.png", kadrun::MaterialTextureUsage::Albedo},
                                                          {"n.png", kadrun::MaterialTextureUsage::Normal}}});
    model.materials.push_back({.name = "m1", .textures = {}});
    model.meshes.push_back(mesh_with_vertices(1));
    model.meshes.push_back(mesh_with_vertices(1));
    model.blend_shapes.push_back({.name = "s", .base_mesh = 1, .vertex_indices = {0}, .vertex_positions = {{}}});

    const NexaNode root = build(model);
    const NexaNode& modl = model_node(root);
    // No names are set on the parts here, so the count and kinds of children are the only thing
    // checked before hashes are compared.
    ASSERT_EQ(child_identifiers(modl), (std::vector<std::string>{"skel", "matl", "matl", "mesh", "mesh", "blsh"}));
    const NexaNode& skel = modl.children()[0];
    ASSERT_EQ(child_identifiers(skel), (std::vector<std::string>{"bone", "bone", "ikhd", "cnst"}));
    const NexaNode& first_material = modl.children()[1];

    EXPECT_EQ(root.hash(), root_hash);
    EXPECT_EQ(modl.hash(), root_hash + 1);
    EXPECT_EQ(skel.hash(), root_hash + 2);
    // Gives the two bones root+3 and root+4, the IK handle root+5 and the constraint root+6.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(skel.children()[i].hash(), root_hash + 3 + i);
    // Material m0 comes right after the skeleton's last child, and its two texture files take
    // root+8 and root+9 before m1 gets root+10.
    EXPECT_EQ(first_material.hash(), root_hash + 7);
    EXPECT_EQ(first_material.children()[0].hash(), root_hash + 8);
    EXPECT_EQ(first_material.children()[1].hash(), root_hash + 9);
    EXPECT_EQ(modl.children()[2].hash(), root_hash + 10);
    EXPECT_EQ(modl.children()[3].hash(), root_hash + 11);
    EXPECT_EQ(modl.children()[4].hash(), root_hash + 12);
    EXPECT_EQ(modl.children()[5].hash(), root_hash + 13);

    // References carry the hashes of the nodes they name.
    EXPECT_EQ(integers(property(skel.children()[2], "sb")), (std::vector<std::uint64_t>{root_hash + 3}));
    // The handle's `end_bone` 1 resolves to the second bone node, root+4, not to the raw index 1.
    EXPECT_EQ(integers(property(skel.children()[2], "eb")), (std::vector<std::uint64_t>{root_hash + 4}));
    EXPECT_EQ(integers(property(skel.children()[3], "cb")), (std::vector<std::uint64_t>{root_hash + 4}));
    EXPECT_EQ(integers(property(first_material, "albedo")), (std::vector<std::uint64_t>{root_hash + 8}));
    // `base_mesh` 1 names the second mesh, whose node was created at root+12.
    EXPECT_EQ(integers(property(modl.children()[5], "b")), (std::vector<std::uint64_t>{root_hash + 12}));
}

// With one of each part: skel root+2, its bone root+3, the material root+4, its single texture
// file root+5, and the mesh root+6.
TEST(ModelExportTest, SmallModelHashSequence) {
    Model model;
    model.skeleton.bones = {named_bone("root")};
    model.materials.push_back({.name = "mat", .textures = {{"a.png", kadrun::MaterialTextureUsage::Albedo}}});
    model.meshes.push_back(mesh_with_vertices(3));
    const NexaNode root = build(model);
    const NexaNode& modl = model_node(root);
    const NexaNode& skel = modl.children()[0];
    const NexaNode& matl = modl.children()[1];
    EXPECT_EQ(modl.hash(), root_hash + 1);
    EXPECT_EQ(skel.hash(), root_hash + 2);
    EXPECT_EQ(skel.children()[0].hash(), root_hash + 3);
    EXPECT_EQ(matl.hash(), root_hash + 4);
    EXPECT_EQ(matl.children()[0].hash(), root_hash + 5);
    EXPECT_EQ(modl.children()[2].hash(), root_hash + 6);
}

// Eight bones are created, but only bones 0, 1 and 7 are checked. Bone 7 stays unnamed to show the
// generated name.
TEST(ModelExportTest, BonePropertiesFollowTheirTransforms) {
    Model model;
    model.skeleton.bones.resize(8);
    kadrun::Bone& full = model.skeleton.bones[0];
    full.name = "full";
    full.parent = -1;
    full.local_position = Vector3{1, 2, 3};
    full.local_rotation = kadrun::Quaternion{4, 5, 6, 7};
    full.world_position = Vector3{8, 9, 10};
    full.world_rotation = kadrun::Quaternion{11, 12, 13, 14};
    full.scale = Vector3{15, 16, 17};
    kadrun::Bone& half = model.skeleton.bones[1];
    half.name = "half";
    half.parent = 0;
    half.local_position = Vector3{1, 1, 1};   // no local rotation: neither is written
    half.world_rotation = kadrun::Quaternion{};  // no world position: neither is written
    model.skeleton.bones[7].parent = 3;  // unnamed

    const NexaNode root = build(model);
    const NexaNode& skel = model_node(root).children()[0];
    const NexaNode& full_node = skel.children()[0];
    EXPECT_EQ(property_names(full_node), (std::vector<std::string>{"n", "p", "lp", "lr", "wp", "wr", "s"}));
    EXPECT_EQ(text(property(full_node, "n")), "full");
    EXPECT_EQ(property(full_node, "p").type(), NexaPropertyType::Integer32);
    // A parent of -1 is written as a 32-bit integer, so it appears as 0xFFFFFFFF.
    EXPECT_EQ(integers(property(full_node, "p")), (std::vector<std::uint64_t>{0xFFFFFFFFu}));
    EXPECT_EQ(floats(property(full_node, "lp")), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(property(full_node, "lr").type(), NexaPropertyType::Vector4);
    EXPECT_EQ(floats(property(full_node, "lr")), (std::vector<float>{4, 5, 6, 7}));
    EXPECT_EQ(floats(property(full_node, "wp")), (std::vector<float>{8, 9, 10}));
    EXPECT_EQ(floats(property(full_node, "wr")), (std::vector<float>{11, 12, 13, 14}));
    EXPECT_EQ(floats(property(full_node, "s")), (std::vector<float>{15, 16, 17}));

    // Half sets one member of each position/rotation pair, and this shows a pair is written only
    // when both halves are set. Its unset scale is left out as well.
    EXPECT_EQ(property_names(skel.children()[1]), (std::vector<std::string>{"n", "p"}));
    // An unnamed bone gets a name built from its index.
    EXPECT_EQ(text(property(skel.children()[7], "n")), "kadrun_bone_7");
    // Unlike IK and constraint links, the parent is written as the raw bone index 3, not as that
    // bone's node hash.
    EXPECT_EQ(integers(property(skel.children()[7], "p")), (std::vector<std::uint64_t>{3}));
}

TEST(ModelExportTest, IkHandlesAndConstraintsWriteTheirFields) {
    Model model;
    model.skeleton.bones = {named_bone("a"), named_bone("b"), named_bone("c"), named_bone("d")};
    model.skeleton.ik_handles.push_back({.name = "leg", .start_bone = 0, .end_bone = 1, .target_bone = 2,
                                         .pole_vector_bone = 3, .pole_bone = 1, .use_target_rotation = true});
    model.skeleton.ik_handles.push_back({.start_bone = 3, .end_bone = 2});
    model.skeleton.constraints.push_back({.name = "aim", .constraint_type = kadrun::ConstraintType::Orient,
                                          .constraint_bone = 2, .target_bone = 3, .maintain_offset = true,
                                          .skip_x = false, .skip_y = true, .skip_z = false});
    model.skeleton.constraints.push_back({.constraint_type = kadrun::ConstraintType::Point});
    model.skeleton.constraints.push_back({.constraint_type = kadrun::ConstraintType::Scale, .skip_z = true});

    const NexaNode root = build(model);
    const NexaNode& skel = model_node(root).children()[0];
    // Wraps a bone node's hash in a one-element vector so it can be compared directly with what
    // `integers` reads from a reference property.
    const auto bone_hash = [&](std::size_t i) { return std::vector<std::uint64_t>{skel.children()[i].hash()}; };

    // Children 0–3 are the bones, 4–5 the IK handles and 6–8 the constraints, in creation order.
    const NexaNode& leg = skel.children()[4];
    EXPECT_EQ(property_names(leg), (std::vector<std::string>{"n", "sb", "eb", "tb", "pv", "pb", "tr"}));
    EXPECT_EQ(text(property(leg, "n")), "leg");
    EXPECT_EQ(integers(property(leg, "sb")), bone_hash(0));
    EXPECT_EQ(integers(property(leg, "eb")), bone_hash(1));
    EXPECT_EQ(integers(property(leg, "tb")), bone_hash(2));
    EXPECT_EQ(integers(property(leg, "pv")), bone_hash(3));
    EXPECT_EQ(integers(property(leg, "pb")), bone_hash(1));
    EXPECT_EQ(property(leg, "tr").type(), NexaPropertyType::Byte);
    EXPECT_EQ(integers(property(leg, "tr")), (std::vector<std::uint64_t>{1}));
    // With no name and no target, pole vector or pole bone, only the start and end references and
    // the always-written "tr" flag remain.
    EXPECT_EQ(property_names(skel.children()[5]), (std::vector<std::string>{"sb", "eb", "tr"}));
    EXPECT_EQ(integers(property(skel.children()[5], "tr")), (std::vector<std::uint64_t>{0}));

    const NexaNode& aim = skel.children()[6];
    EXPECT_EQ(property_names(aim), (std::vector<std::string>{"n", "ct", "cb", "tb", "mo", "sx", "sy", "sz"}));
    // The constraint type is written as a two-letter text code: Orient "or", Point "pt", Scale
    // "sc".
    EXPECT_EQ(text(property(aim, "ct")), "or");
    EXPECT_EQ(integers(property(aim, "cb")), bone_hash(2));
    EXPECT_EQ(integers(property(aim, "tb")), bone_hash(3));
    EXPECT_EQ(integers(property(aim, "mo")), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(integers(property(aim, "sx")), (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(integers(property(aim, "sy")), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(text(property(skel.children()[7], "ct")), "pt");
    // An unnamed constraint omits "n", so its property list starts with the type code.
    EXPECT_EQ(property_names(skel.children()[7]).front(), "ct");
    EXPECT_EQ(text(property(skel.children()[8], "ct")), "sc");
    EXPECT_EQ(integers(property(skel.children()[8], "sz")), (std::vector<std::uint64_t>{1}));
}

// Each case starts from a valid model with two bones and one mesh, then adds one reference past
// the end of its list. For example, bone 2 is invalid when only indices 0 and 1 exist.
TEST(ModelExportTest, ReferencesToMissingPartsFailBeforeAnythingIsWritten) {
    struct Case {
        const char* label;
        // Captureless lambdas convert to this plain function pointer, which lets the case table be
        // a simple array.
        void (*spoil)(Model&);
    };
    const Case cases[] = {
        {"IK start bone", [](Model& m) { m.skeleton.ik_handles.push_back({.start_bone = 2, .end_bone = 0}); }},
        {"IK end bone", [](Model& m) { m.skeleton.ik_handles.push_back({.start_bone = 0, .end_bone = 9}); }},
        {"IK target", [](Model& m) { m.skeleton.ik_handles.push_back({.target_bone = 2}); }},
        {"IK pole vector", [](Model& m) { m.skeleton.ik_handles.push_back({.pole_vector_bone = 5}); }},
        {"IK pole", [](Model& m) { m.skeleton.ik_handles.push_back({.pole_bone = ~0ull}); }},
        {"constrained bone", [](Model& m) { m.skeleton.constraints.push_back({.constraint_bone = 2}); }},
        {"constraint target", [](Model& m) { m.skeleton.constraints.push_back({.target_bone = 3}); }},
        {"blend base mesh", [](Model& m) { m.blend_shapes.push_back({.name = "s", .base_mesh = 1}); }},
        {"IK without bones", [](Model& m) {
             m.skeleton.bones.clear();
             // After clearing the bones, a default IK handle points at bone 0, which no longer
             // exists.
             m.skeleton.ik_handles.push_back({});
         }},
    };
    const TempFolder folder;
    const std::string output = folder.file("broken.nexa");
    for (const Case& c : cases) {
        Model model;
        model.skeleton.bones = {named_bone("a"), named_bone("b")};
        model.meshes.push_back(mesh_with_vertices(1));
        c.spoil(model);
        const auto tree = kadrun::model_file_type_nexa::build_tree(model);
        // ASSERT stops at the first case that wrongly builds, since `tree.error()` below needs a
        // failed result.
        ASSERT_FALSE(tree) << c.label;
        EXPECT_EQ(tree.error().kind, kadrun::ErrorKind::InvalidData) << c.label;
        // The same validation runs before any output is made, so a failing `to_nexa` must leave no
        // file at the target path.
        EXPECT_FALSE(kadrun::model_file_type_nexa::to_nexa(model, output)) << c.label;
        EXPECT_FALSE(std::filesystem::exists(output)) << c.label;
    }
    // Checked after all cases so that no temporary or partial file from any attempt is left in the
    // folder.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(output).parent_path()));
}

// Slot names follow the usage. Specular, Normal and the others map to lowercase names,
// AmbientOcclusion to "ao", and a repeated usage, Extra or Unknown becomes "extra" plus the
// texture's position in the list.
TEST(ModelExportTest, TextureSlotNames) {
    using Usage = kadrun::MaterialTextureUsage;
    Model model;
    model.materials.push_back({.name = "twice", .textures = {{"a", Usage::Albedo}, {"n", Usage::Normal},
                                                             {"b", Usage::Albedo}}});
    model.materials.push_back({.name = "generic", .textures = {{"0", Usage::Specular}, {"1", Usage::Normal},
                                                               {"2", Usage::Extra}, {"3", Usage::Unknown}}});
    model.materials.push_back({.name = "all", .textures = {{"1", Usage::Albedo}, {"2", Usage::Diffuse},
                                                           {"3", Usage::Specular}, {"4", Usage::Normal},
                                                           {"5", Usage::Emissive}, {"6", Usage::Gloss},
                                                           {"7", Usage::Roughness}, {"8", Usage::AmbientOcclusion},
                                                           {"10", Usage::Cavity}}});
    const NexaNode root = build(model);
    const NexaNode& modl = model_node(root);

    const NexaNode& twice = modl.children()[0];
    // The second Albedo sits at position 2, so it becomes "extra2" rather than a second "albedo".
    EXPECT_EQ(property_names(twice), (std::vector<std::string>{"n", "t", "albedo", "normal", "extra2"}));
    EXPECT_EQ(text(property(twice, "n")), "twice");
    EXPECT_EQ(text(property(twice, "t")), "pbr");
    // Each texture, repeats included, becomes its own "file" child holding only the path "p".
    ASSERT_EQ(child_identifiers(twice), (std::vector<std::string>{"file", "file", "file"}));
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(property_names(twice.children()[k]), std::vector<std::string>{"p"});
        // Slot properties come right after "n" and "t", so the k-th slot is properties()[2 + k]
        // and holds the hash of the k-th file node.
        EXPECT_EQ(integers(twice.properties()[2 + k]), std::vector<std::uint64_t>{twice.children()[k].hash()});
    }
    EXPECT_EQ(text(property(twice.children()[2], "p")), "b");

    EXPECT_EQ(property_names(modl.children()[1]),
              (std::vector<std::string>{"n", "t", "specular", "normal", "extra2", "extra3"}));
    EXPECT_EQ(property_names(modl.children()[2]),
              (std::vector<std::string>{"n", "t", "albedo", "diffuse", "specular", "normal", "emissive", "gloss",
                                        "roughness", "ao", "cavity"}));
}

// Two bones make the weights appear and keep bone indices to one byte. The material makes the "m"
// link resolvable, and the mesh becomes modl's third child after skel and matl.
TEST(ModelExportTest, MeshPropertiesInOrder) {
    Model model;
    model.skeleton.bones = {named_bone("a"), named_bone("b")};
    model.materials.push_back({.name = "m"});
    kadrun::Mesh mesh = mesh_with_vertices(2, 2, 2, true);
    mesh.name = "body";
    kadrun::VertexBuffer& v = mesh.vertices;
    v.set_position(0, {1, 2, 3});
    v.set_position(1, {4, 5, 6});
    v.set_normal(1, {0, 0, 1});
    v.set_color(0, {0x11, 0x22, 0x33, 0x44});
    v.set_uv(0, 0, {0.5f, 0.25f});
    v.set_uv(1, 1, {0.75f, 1});
    v.set_weight(0, 0, {1, 0.75f});
    v.set_weight(0, 1, {0, 0.25f});
    v.set_weight(1, 0, {1, 1});
    mesh.faces.push({0, 1, 1});
    mesh.material_indices = {0, 0};
    model.meshes.push_back(std::move(mesh));

    const NexaNode root = build(model);
    // Children are skel (0), the material (1) and this mesh (2).
    const NexaNode& node = model_node(root).children()[2];
    EXPECT_EQ(property_names(node),
              (std::vector<std::string>{"n", "ul", "mi", "vp", "vn", "vc", "u0", "u1", "wb", "wv", "f", "m"}));
    EXPECT_EQ(text(property(node, "n")), "body");
    EXPECT_EQ(integers(property(node, "ul")), std::vector<std::uint64_t>{2});
    EXPECT_EQ(integers(property(node, "mi")), std::vector<std::uint64_t>{2});
    EXPECT_EQ(floats(property(node, "vp")), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // Vertex 0's normal was never set, so it is written as zeros.
    EXPECT_EQ(floats(property(node, "vn")), (std::vector<float>{0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(property(node, "vc").type(), NexaPropertyType::Integer32);
    // Colour bytes 0x11, 0x22, 0x33, 0x44 are packed with the first byte lowest, giving
    // 0x44332211. The uncoloured vertex gives 0.
    EXPECT_EQ(integers(property(node, "vc")), (std::vector<std::uint64_t>{0x44332211u, 0}));
    EXPECT_EQ(property(node, "u0").type(), NexaPropertyType::Vector2);
    // Each uv layer is its own property, listing every vertex in order. Vertex 1 was not set on
    // layer 0, so its pair is zeros.
    EXPECT_EQ(floats(property(node, "u0")), (std::vector<float>{0.5f, 0.25f, 0, 0}));
    EXPECT_EQ(floats(property(node, "u1")), (std::vector<float>{0, 0, 0.75f, 1}));
    EXPECT_EQ(property(node, "wb").type(), NexaPropertyType::Byte);
    // Weights are listed vertex by vertex, each with all its slots. Vertex 0 has bones 1 and 0;
    // vertex 1 has bone 1 and an empty slot 0.
    EXPECT_EQ(integers(property(node, "wb")), (std::vector<std::uint64_t>{1, 0, 1, 0}));
    EXPECT_EQ(floats(property(node, "wv")), (std::vector<float>{0.75f, 0.25f, 1, 0}));
    // The single face {0, 1, 1} is written in reverse order.
    EXPECT_EQ(integers(property(node, "f")), (std::vector<std::uint64_t>{1, 1, 0}));
    // The link holds the material node's hash, not the material index 0.
    EXPECT_EQ(integers(property(node, "m")), std::vector<std::uint64_t>{model_node(root).children()[1].hash()});
}

// Without bones, "wb" and "wv" are left out even with three weight slots, but "mi" still reports
// the slot count. No skeleton node is made, so the meshes are modl's only children.
TEST(ModelExportTest, WithoutBonesMeshesHaveNoWeights) {
    Model model;
    model.meshes.push_back(mesh_with_vertices(2, 0, 3));
    model.meshes.push_back(mesh_with_vertices(0, 1, 1));
    const NexaNode root = build(model);
    const NexaNode& modl = model_node(root);
    EXPECT_EQ(child_identifiers(modl), (std::vector<std::string>{"mesh", "mesh"}));
    EXPECT_EQ(property_names(modl.children()[0]), (std::vector<std::string>{"ul", "mi", "vp", "vn", "f"}));
    EXPECT_EQ(integers(property(modl.children()[0], "mi")), std::vector<std::uint64_t>{3});
    // An empty mesh still has every property, each without values.
    EXPECT_EQ(property_names(modl.children()[1]), (std::vector<std::string>{"ul", "mi", "vp", "vn", "u0", "f"}));
    EXPECT_EQ(property(modl.children()[1], "vp").size(), 0u);
}

// Only the first material index matters. It must be between 0 and 2 here for "m" to be written. A
// negative, out-of-range or missing first index just drops the link, and unlike a bad bone
// reference it does not fail the build.
TEST(ModelExportTest, MaterialLinkOnlyWhenTheFirstIndexResolves) {
    struct Case {
        kadrun::MaterialIndices indices;
        bool linked;
        std::size_t material;
    };
    const Case cases[] = {
        {{0}, true, 0}, {{2, -1}, true, 2}, {{-1}, false, 0}, {{5}, false, 0},
        {{3}, false, 0}, {{}, false, 0},    {{-1, 0}, false, 0},
    };
    for (const Case& c : cases) {
        Model model;
        model.materials = {{.name = "a"}, {.name = "b"}, {.name = "c"}};
        kadrun::Mesh mesh = mesh_with_vertices(1);
        mesh.material_indices = c.indices;
        model.meshes.push_back(std::move(mesh));
        const NexaNode root = build(model);
        const NexaNode& modl = model_node(root);
        // With no bones there is no skeleton node, so materials a, b and c are children 0–2 and
        // the mesh is child 3. `c.material` therefore indexes modl's children directly.
        const auto link = find_property(modl.children()[3], "m");
        ASSERT_EQ(link.has_value(), c.linked) << ::testing::PrintToString(c.indices);
        if (link) {
            EXPECT_EQ(link->type(), NexaPropertyType::Integer64);
            EXPECT_EQ(integers(*link), std::vector<std::uint64_t>{modl.children()[c.material].hash()});
        }
    }
}

// Three vertices pick one-byte indices. Face {300, 7, 256} is reversed to {256, 7, 300} and each
// index keeps its low byte: 0, 7 and 44.
TEST(ModelExportTest, FacesAreWrittenReversedAndCutToTheirWidth) {
    Model model;
    kadrun::Mesh mesh = mesh_with_vertices(3);
    mesh.faces.push({0, 1, 2});
    mesh.faces.push({300, 7, 256});  // indices are not checked, only cut to the width
    model.meshes.push_back(std::move(mesh));
    const NexaNode root = build(model);
    const kadrun::NexaProperty& faces = property(model_node(root).children()[0], "f");
    EXPECT_EQ(faces.type(), NexaPropertyType::Byte);
    EXPECT_EQ(integers(faces), (std::vector<std::uint64_t>{2, 1, 0, 0, 7, 44}));
}

// `measure` is the count or index that decides the width. `kind` and `width` are the integer type
// and byte size expected for it.
struct WidthCase {
    std::uint64_t measure;
    NexaPropertyType kind;
    std::size_t width;
};

// Values on both sides of the 255/256 and 65535/65536 limits: up to 255 uses Byte, up to 65535
// uses Short, and anything larger uses Integer32.
const WidthCase width_cases[] = {
    {0, NexaPropertyType::Byte, 1},          {255, NexaPropertyType::Byte, 1},
    {256, NexaPropertyType::Short, 2},       {65535, NexaPropertyType::Short, 2},
    {65536, NexaPropertyType::Integer32, 4},
};

TEST(ModelExportTest, FaceIndexKindFollowsTheVertexCount) {
    for (const WidthCase& c : width_cases) {
        Model model;
        kadrun::Mesh mesh = mesh_with_vertices(c.measure);
        // The last valid vertex index tests the upper edge. With zero vertices, any index above
        // 255 shows that Byte still applies and the value is cut.
        const auto last = static_cast<std::uint32_t>(c.measure == 0 ? 0x12345678 : c.measure - 1);
        mesh.faces.push({last, 0, 1});
        model.meshes.push_back(std::move(mesh));
        const NexaNode root = build(model);
        const kadrun::NexaProperty& faces = property(model_node(root).children()[0], "f");
        EXPECT_EQ(faces.type(), c.kind) << c.measure << " vertices";
        // The payload holds exactly three indices of the chosen width, for example 6 bytes when
        // Short.
        EXPECT_EQ(faces.payload().size(), 3 * c.width) << c.measure << " vertices";
        // For widths 1 and 2 the mask is 0xFF or 0xFFFF, and width 4 keeps the full 32 bits.
        const std::uint64_t mask = c.width == 4 ? 0xFFFFFFFFull : (1ull << (8 * c.width)) - 1;
        // The face is reversed, so `last` comes out at the end after cutting.
        EXPECT_EQ(integers(faces), (std::vector<std::uint64_t>{1, 0, last & mask})) << c.measure << " vertices";
    }
}

TEST(ModelExportTest, WeightBoneKindFollowsTheBoneCount) {
    for (const WidthCase& c : width_cases) {
        // A zero count is skipped because without bones no weight properties exist to inspect.
        if (c.measure == 0) continue;  // without bones there are no weights
        Model model;
        model.skeleton.bones.resize(c.measure);
        kadrun::Mesh mesh = mesh_with_vertices(1, 0, 2);
        // Bone indices are not checked against the bone count. With 255 bones they are cut to one
        // byte, so 65535 becomes 255 and 300 becomes 44.
        mesh.vertices.set_weight(0, 0, {65535, 0.5f});
        mesh.vertices.set_weight(0, 1, {300, 0.5f});
        model.meshes.push_back(std::move(mesh));
        const NexaNode root = build(model);
        // The skeleton node is child 0, so the mesh is child 1.
        const kadrun::NexaProperty& bones = property(model_node(root).children()[1], "wb");
        EXPECT_EQ(bones.type(), c.kind) << c.measure << " bones";
        const std::uint64_t mask = c.width == 4 ? 0xFFFFFFFFull : (1ull << (8 * c.width)) - 1;
        EXPECT_EQ(integers(bones), (std::vector<std::uint64_t>{65535 & mask, 300 & mask})) << c.measure << " bones";
    }
}

// The "vi" kind follows the largest listed index, not the base mesh's vertex count, which is only
// 1 here. Unlike faces, indices keep their given order.
TEST(ModelExportTest, BlendShapeIndexKindFollowsTheLargestIndex) {
    for (const WidthCase& c : width_cases) {
        Model model;
        model.meshes.push_back(mesh_with_vertices(1));
        const auto largest = static_cast<std::uint32_t>(c.measure);
        model.blend_shapes.push_back({.name = "s", .base_mesh = 0, .vertex_indices = {1, largest, 0},
                                      .vertex_positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                                      .target_weight_scale = 0.5f});
        const NexaNode root = build(model);
        const NexaNode& shape = model_node(root).children()[1];
        EXPECT_EQ(property(shape, "vi").type(), c.kind) << c.measure;
        EXPECT_EQ(integers(property(shape, "vi")), (std::vector<std::uint64_t>{1, largest, 0})) << c.measure;
    }
    // A shape with no indices still writes "vi" as an empty Byte property. Its unset weight scale
    // is written as 1.0.
    Model empty_shape;
    empty_shape.meshes.push_back(mesh_with_vertices(1));
    empty_shape.blend_shapes.push_back({.name = "none", .base_mesh = 0});
    const NexaNode root = build(empty_shape);
    const NexaNode& shape = model_node(root).children()[1];
    EXPECT_EQ(property_names(shape), (std::vector<std::string>{"n", "b", "vi", "vp", "ts"}));
    EXPECT_EQ(property(shape, "vi").type(), NexaPropertyType::Byte);
    EXPECT_EQ(property(shape, "vi").size(), 0u);
    EXPECT_EQ(floats(property(shape, "ts")), std::vector<float>{1.0f});
}

// "b" holds the base mesh node's hash, and "vp" lists the offsets' xyz values in order.
TEST(ModelExportTest, BlendShapeCarriesNameMeshAndPositions) {
    Model model;
    model.meshes.push_back(mesh_with_vertices(1));
    model.meshes.push_back(mesh_with_vertices(4));
    model.blend_shapes.push_back({.name = "Smile Wide", .base_mesh = 1, .vertex_indices = {3},
                                  .vertex_positions = {{0, 0.5f, -1}}, .target_weight_scale = 1.0f});
    const NexaNode root = build(model);
    const NexaNode& modl = model_node(root);
    const NexaNode& shape = modl.children()[2];
    EXPECT_EQ(text(property(shape, "n")), "Smile Wide");
    EXPECT_EQ(integers(property(shape, "b")), std::vector<std::uint64_t>{modl.children()[1].hash()});
    EXPECT_EQ(floats(property(shape, "vp")), (std::vector<float>{0, 0.5f, -1}));
}

}  // namespace
