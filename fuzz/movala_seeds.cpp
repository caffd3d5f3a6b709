// Movala seeds. A bone's lead byte is skipped, not read, so a file that ends with it is
// still whole; every seed here therefore ends its bones with a key block or has notes,
// which keeps "every shorter prefix fails" true.

#include <cstdint>
#include <string>
#include <utility>

#include "movala_builder.hpp"
#include "seeds.hpp"

namespace torvex::fuzz {
namespace {

using fixtures::MovalaBlendShape;
using fixtures::MovalaBone;
using fixtures::MovalaBuilder;
namespace data = fixtures::movala_data;

// A Seed holds the name, the built bytes, the builder's sections().blend_block and the
// signed_block flag; here only the blend_shapes and empty_blend_block seeds pass true.
Seed make(std::string name, const MovalaBuilder& builder, bool signed_block = false) {
    return Seed{std::move(name), builder.build(), builder.sections().blend_block, signed_block};
}

// Translation keys go at `frame` and `frame + 1`, and one rotation and one scale key at `frame`;
// with frame 5 the translations sit at 5 and 6.
MovalaBone bone_with_all_keys(std::string name, std::uint32_t frame) {
    MovalaBone bone(std::move(name));
    bone.translation(frame, 1.0f, 2.0f, 3.0f).translation(frame + 1, -1.0f, 0.5f, 0.0f);
    bone.rotation(frame, 0.0f, 0.0f, 0.0f, 1.0f).scale(frame, 1.0f, 1.0f, 1.0f).skipped(0xAB);
    return bone;
}

}  // namespace

std::vector<Seed> movala_seeds() {
    std::vector<Seed> seeds;

    // A builder with nothing added gives the smallest seed.
    seeds.push_back(make("header_only", MovalaBuilder{}));

    // With only translation data on, hips has keys at frames 0 and 9 of the 10 frames, and spine
    // has none.
    seeds.push_back(make("translations",
                         MovalaBuilder{}.data_flags(data::translations).frame_count(10)
                             .bone(MovalaBone("hips").translation(0, 0, 1, 0).translation(9, 0, 2, 0))
                             .bone(MovalaBone("spine"))));

    // Both bones carry every key kind, the modifiers name each bone more than once, and the notes
    // come out of frame order (3, 20, then 10), with "step" used twice.
    seeds.push_back(make("relative_all_keys_modifiers_notes",
                         MovalaBuilder{}.preamble("MOVALA\x01").animation_type(2).looping(true)
                             .data_flags(data::all_keys | data::notes).frame_count(30)
                             .bone(bone_with_all_keys("root", 0))
                             .bone(bone_with_all_keys("arm:L", 5))
                             .modifier(0, 0).modifier(1, 1).modifier(1, 2).modifier(0, 7)
                             .note(3, "step").note(20, "jump").note(10, "step")));

    // The bone has an empty name and keys from frame 254 under a frame count of 255.
    seeds.push_back(make("layered_rotations_scales",
                         MovalaBuilder{}.animation_type(1).data_flags(data::rotations | data::scales)
                             .frame_count(255).bone(bone_with_all_keys("", 254))));

    // A frame count of 300, keys from frame 299 and a note at 256 all need frame values above 255.
    seeds.push_back(make("two_byte_frames",
                         MovalaBuilder{}.data_flags(data::all_keys | data::notes).frame_count(300)
                             .bone(bone_with_all_keys("knee", 299)).note(256, "contact")));

    // A frame count of 70000, keys from frame 65536 and a note at 69999 need values above 65535;
    // the bone name has non-ASCII bytes, and the note text is empty.
    seeds.push_back(make("four_byte_frames",
                         MovalaBuilder{}.data_flags(data::translations | data::notes).frame_count(70000)
                             .bone(bone_with_all_keys("k\xC3\xA9 \xE2\x9C\x93", 65536)).note(69999, "")));

    // 256 bones make modifier bone indices two bytes wide.
    MovalaBuilder wide_bones;
    wide_bones.data_flags(data::translations).frame_count(2);
    // Names cycle from 'a' to 'z' by i % 26, so bone 255 is named 'v' (255 = 9 * 26 + 21).
    for (int i = 0; i < 256; ++i) wide_bones.bone(MovalaBone(std::string(1, static_cast<char>('a' + i % 26))));
    // The modifier on bone 255, the last one, needs the wide index.
    wide_bones.modifier(255, 1).modifier(0, 2);
    seeds.push_back(make("two_byte_bone_indices", wide_bones));

    // smile has two keys, the first of which takes two extra arguments, while blink has none; the
    // seed is marked signed.
    seeds.push_back(make("blend_shapes",
                         MovalaBuilder{}.data_flags(data::translations).frame_count(4)
                             .bone(bone_with_all_keys("head", 1))
                             .blend_shape(MovalaBlendShape("smile").key(0, 0.5f, 7, 9).key(3, 1.0f))
                             .blend_shape(MovalaBlendShape("blink")),
                         true));

    // This seed has no bones, only a note at frame 1 and an empty blend block, so it ends its main
    // part with notes.
    seeds.push_back(make("empty_blend_block",
                         MovalaBuilder{}.data_flags(data::notes).note(1, "n").with_blend_block(), true));

    // A different blend signature and four trailing bytes, with scale data only and a frame count
    // of 1.
    seeds.push_back(make("other_signature_and_trailing_bytes",
                         MovalaBuilder{}.data_flags(data::scales).frame_count(1)
                             .bone(bone_with_all_keys("toe", 0))
                             .blend_signature("ZVBlend\x0B").trailing("tail")));
    return seeds;
}

}  // namespace torvex::fuzz
