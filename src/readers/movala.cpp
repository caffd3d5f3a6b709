/*
 * Reads one Movala animation in a single forward pass, in file order: the fixed header, the bone
 * names, the modifier records, each bone's key blocks, the notes and an optional blend-shape
 * block, each step appending to one Animation. MovalaReader keeps the header and the shared
 * bone-name array, because the later steps need them. Modifiers and key blocks refer to bones by
 * index into those names, so the names must be read first. The frame width is derived once from
 * the frame count, and both key blocks and notes use it. The three read_animation overloads differ
 * only in where the BufferedFileReader comes from; read_header_facts stops after the header.
 */
#include "torvex/movala.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixed_header.hpp"
#include "run_format_reader.hpp"
#include "torvex/field_name.hpp"
#include "kadrun/little_endian.hpp"
#include "kadrun/prefault.hpp"
#include "kadrun/shared_text.hpp"

namespace torvex::movala {
namespace {

using kadrun::Animation;
using kadrun::Curve;
using kadrun::CurveAttribute;
using kadrun::CurveMode;
using kadrun::KeyframeValue;

// Bits of the header's data_flags: each of the first three adds one key block per bone, in this
// order, and the last enables the notes section.
constexpr std::uint8_t translations_present = 0x01;
constexpr std::uint8_t rotations_present = 0x02;
constexpr std::uint8_t scales_present = 0x04;
constexpr std::uint8_t notes_present = 0x40;

// The 36-byte header. Bytes 0-9, 13-15 and 29-31 are not interpreted.
struct Header : FixedHeader<36> {
    std::uint8_t animation_type() const { return field<std::uint8_t, 10>(); }
    std::uint8_t animation_flags() const { return field<std::uint8_t, 11>(); }
    std::uint8_t data_flags() const { return field<std::uint8_t, 12>(); }
    float framerate() const { return field<float, 16>(); }
    std::uint32_t frame_count() const { return field<std::uint32_t, 20>(); }
    std::uint32_t bone_count() const { return field<std::uint32_t, 24>(); }
    std::uint8_t modifier_count() const { return field<std::uint8_t, 28>(); }
    // Honoured only when notes_present is set in data_flags; otherwise read_notes ignores it.
    std::uint32_t note_count() const { return field<std::uint32_t, 32>(); }
};

// Type 1 gives Layered, type 2 gives Relative, and every other value, 0 included, gives Absolute.
CurveMode translation_mode(std::uint8_t animation_type) {
    return animation_type == 1 ? CurveMode::Layered
         : animation_type == 2 ? CurveMode::Relative
                               : CurveMode::Absolute;
}

// In a relative animation only translations are relative.
CurveMode rotation_and_scale_mode(std::uint8_t animation_type) {
    return animation_type == 1 ? CurveMode::Layered : CurveMode::Absolute;
}

// Unlike the animation type, an unknown value here becomes Relative: type 5 gives Relative from
// this function but Absolute from translation_mode.
CurveMode modifier_mode(std::uint8_t modifier_type) {
    return modifier_type == 0 ? CurveMode::Absolute
         : modifier_type == 1 ? CurveMode::Layered
                              : CurveMode::Relative;
}

// Built over a reader at the start of a file and used for one read(). Each step leaves the reader
// at the start of the next section.
class MovalaReader {
public:
    explicit MovalaReader(BufferedFileReader& reader) : reader_(reader) {}

    kadrun::Result<Animation> read() {
        KADRUN_TRY_ASSIGN(header_, read_header<Header>(reader_, "header"));
        // Frame numbers and per-bone key counts are both this many bytes wide; read_key_block
        // handles widths 1 and 2 and treats any other width as 4.
        frame_width_ = sized_index_width(header_.frame_count());

        // Only bit 0 of animation_flags is used; the other bits are ignored.
        Animation animation(header_.framerate(), (header_.animation_flags() & 0x01) != 0);
        KADRUN_TRY(read_bone_names());
        KADRUN_TRY(read_modifiers(animation));
        KADRUN_TRY(read_bone_keys(animation));
        KADRUN_TRY(read_notes(animation));
        KADRUN_TRY(read_blend_block(animation));
        return animation;
    }

private:
    kadrun::Result<void> read_bone_names() {
        // Each name takes at least its terminating zero byte.
        KADRUN_TRY_ASSIGN(std::vector<std::string> names,
                          reader_.read_cstrings(header_.bone_count(), 1, "bone names", "bone name"));
        // The names stay in the one array they were read into, which their texts share.
        bone_names_ = std::make_shared<const std::vector<std::string>>(std::move(names));
        return kadrun::success();
    }

    kadrun::Result<void> read_modifiers(Animation& animation) {
        // A record is a bone index, as wide as the bone count requires, plus one type byte; with a
        // 2-byte index each record takes 3 bytes.
        const std::size_t record_size = sized_index_width(header_.bone_count()) + 1;
        // Checking against the remaining bytes before reserving stops a count the file cannot hold
        // from reserving memory. The u8 field keeps the count at most 255.
        KADRUN_TRY(reader_.check_count(header_.modifier_count(), record_size, "modifiers"));
        animation.curve_mode_overrides.reserve(header_.modifier_count());
        for (std::uint32_t modifier = 0; modifier < header_.modifier_count(); ++modifier) {
            // Saved before the index is read, so that a bad bone index is reported at the index's
            // own offset and not after the type byte.
            const std::uint64_t index_offset = reader_.offset();
            const FieldName index_field("bone index of modifier", modifier);
            KADRUN_TRY_ASSIGN(const std::uint32_t bone, reader_.read_sized(header_.bone_count(), index_field));
            KADRUN_TRY_ASSIGN(const std::uint8_t type, reader_.read_u8(FieldName("type of modifier", modifier)));
            // The bound is the number of names actually read, the same array that bone_name
            // indexes.
            if (bone >= bone_count())
                return reader_.error_at(kadrun::ErrorKind::InvalidData, index_offset, index_field,
                                        "bone " + std::to_string(bone) + " does not exist (" +
                                            std::to_string(bone_count()) + " bones)");
            // A modifier overrides only the translation mode; rotations and scales keep the mode
            // the header chose.
            animation.curve_mode_overrides.push_back(kadrun::CurveModeOverride{
                .name = bone_name(bone),
                .override_translations = true,
                .override_rotations = false,
                .override_scales = false,
                .mode = modifier_mode(type),
            });
        }
        return kadrun::success();
    }

    kadrun::Result<void> read_bone_keys(Animation& animation) {
        const CurveMode translation = translation_mode(header_.animation_type());
        const CurveMode rotation_and_scale = rotation_and_scale_mode(header_.animation_type());
        // A curve is made for each block with keys, so the curves need not grow step by
        // step; the room reserved is bounded by what the rest of the file can hold (a
        // curve takes at least its count and one key of a frame and three floats).
        const std::size_t blocks = ((header_.data_flags() & translations_present) ? 1u : 0u) +
                                   ((header_.data_flags() & rotations_present) ? 1u : 0u) +
                                   ((header_.data_flags() & scales_present) ? 1u : 0u);
        // The smallest possible curve is a key count plus one key of a frame number and three
        // floats, 2 * width + 12 bytes. With width 2 and 1000 bytes left, at most 62 curves fit,
        // so 100 bones with 3 blocks reserve 62 and not 300.
        const std::uint64_t fitting = reader_.remaining() / (2 * frame_width_ + 12);
        kadrun::prepare_to_fill(animation.curves, animation.curves.size() + static_cast<std::size_t>(std::min<std::uint64_t>(
                                                                        bone_count() * blocks, fitting)));
        for (std::size_t bone = 0; bone < bone_count(); ++bone) {
            // Every bone record starts with one byte that is skipped unread; its key blocks follow
            // in the fixed order translation, rotation, scale.
            KADRUN_TRY(reader_.skip(1, FieldName("lead byte of bone", bone)));
            if (header_.data_flags() & translations_present)
                KADRUN_TRY(read_key_block(animation, bone, CurveAttribute::Translation, translation));
            if (header_.data_flags() & rotations_present)
                KADRUN_TRY(read_key_block(animation, bone, CurveAttribute::Rotation, rotation_and_scale));
            if (header_.data_flags() & scales_present)
                KADRUN_TRY(read_key_block(animation, bone, CurveAttribute::Scale, rotation_and_scale));
        }
        return kadrun::success();
    }

    // Key `index` of a block, its frame number `Width` bytes wide: a Vector3 value goes to
    // three columns, a Quaternion's four floats stay together.
    template <std::size_t Width, bool Quaternion>
    static void decode_key(const std::byte* key, std::size_t index, const kadrun::Keyframes::Unfilled& fill) noexcept {
        // The frame number takes the first Width bytes and the value starts right after it.
        fill.frames[index] = load_sized(key, Width);
        if constexpr (Quaternion) {
            // A quaternion's four floats fill four consecutive slots of the first column, so key
            // `index` starts at slot 4 * index.
            std::memcpy(&fill.columns[0][4 * index], key + Width, 16);
        } else {
            fill.columns[0][index] = kadrun::load_le<float>(key + Width);
            fill.columns[1][index] = kadrun::load_le<float>(key + Width + 4);
            fill.columns[2][index] = kadrun::load_le<float>(key + Width + 8);
        }
    }

    // `count` keys written into `fill`; the caller has checked that the file can hold them.
    template <std::size_t Width, bool Quaternion>
    kadrun::Result<void> read_keys(const kadrun::Keyframes::Unfilled& fill, std::uint32_t count, const FieldName& what) {
        // A 2-byte frame gives 18-byte quaternion keys and 14-byte vector keys.
        constexpr std::size_t record_size = Width + (Quaternion ? 16 : 12);
        return reader_.read_records(count, record_size, what, [&](const std::byte* key, std::uint64_t index, std::uint64_t) {
            decode_key<Width, Quaternion>(key, static_cast<std::size_t>(index), fill);
        });
    }

    template <std::size_t Width>
    kadrun::Result<void> read_keys(KeyframeValue::Kind kind, const kadrun::Keyframes::Unfilled& fill, std::uint32_t count,
                                   const FieldName& what) {
        // The dispatch follows the value kind of the curve's keyframes, and the record size above
        // is chosen from that same kind.
        if (kind == KeyframeValue::Kind::Quaternion) return read_keys<Width, true>(fill, count, what);
        return read_keys<Width, false>(fill, count, what);
    }

    kadrun::Result<void> read_key_block(Animation& animation, std::size_t bone, CurveAttribute attribute,
                                        CurveMode mode) {
        const std::string_view kind = attribute == CurveAttribute::Translation ? "translation keys of bone"
                                    : attribute == CurveAttribute::Rotation    ? "rotation keys of bone"
                                                                               : "scale keys of bone";
        const FieldName what(kind, bone);
        // A key count is as wide as a frame number because it is bounded by the frame count.
        KADRUN_TRY_ASSIGN(const std::uint32_t count, reader_.read_sized(header_.frame_count(), what));
        // An empty block makes no curve, so a bone can have fewer curves than blocks present.
        if (count == 0) return kadrun::success();

        const std::size_t width = frame_width_;
        const std::size_t record_size = width + (attribute == CurveAttribute::Rotation ? 16 : 12);
        // Checked before the curve is created, so a count the remaining bytes cannot hold fails
        // before any keyframe storage is taken.
        KADRUN_TRY(reader_.check_count(count, record_size, what));

        Curve& curve = animation.curves.emplace_back(bone_name(bone), attribute, mode);
        // `fill` points into storage handed out by key_blocks_; read_keys writes each of its
        // `count` slots.
        const kadrun::Keyframes::Unfilled fill = key_blocks_.take(curve.keyframes, count);
        // The frame width and the value kind are fixed per block, so each gets its own loop.
        switch (width) {
            case 1: return read_keys<1>(curve.keyframes.kind(), fill, count, what);
            case 2: return read_keys<2>(curve.keyframes.kind(), fill, count, what);
            // Any width other than 1 or 2 is read as 4 bytes.
            default: return read_keys<4>(curve.keyframes.kind(), fill, count, what);
        }
    }

    // One notification curve per distinct text, in the order of each text's first note.
    kadrun::Result<void> read_notes(Animation& animation) {
        if (!(header_.data_flags() & notes_present) || header_.note_count() == 0) return kadrun::success();
        // Each note takes its frame number and at least the text's terminating zero byte.
        KADRUN_TRY(reader_.check_count(header_.note_count(), frame_width_ + 1, "notes"));
        // Maps each note text to its curve's index in `curves`; the transparent comparator allows
        // lookups by string.
        std::map<std::string, std::size_t, std::less<>> curve_of_text;
        std::vector<Curve> curves;
        for (std::uint32_t note = 0; note < header_.note_count(); ++note) {
            KADRUN_TRY_ASSIGN(const std::uint32_t frame,
                              reader_.read_sized(header_.frame_count(), FieldName("frame of note", note)));
            KADRUN_TRY_ASSIGN(std::string text, reader_.read_cstring(FieldName("text of note", note)));
            auto found = curve_of_text.find(text);
            if (found == curve_of_text.end()) {
                // The text is copied into the map key before it is moved into the curve, so both
                // keep it.
                found = curve_of_text.emplace(text, curves.size()).first;
                curves.emplace_back(std::move(text), CurveAttribute::Notification, CurveMode::Absolute);
            }
            // Keys are appended in note order: notes "step" at 3, "jump" at 5 and "step" at 9 give
            // a "step" curve with frames 3 and 9, then a "jump" curve with frame 5.
            curves[found->second].push_keyframe(frame, KeyframeValue::none());
        }
        // The notification curves go after all bone curves, in order of each text's first
        // appearance.
        for (Curve& curve : curves) animation.curves.push_back(std::move(curve));
        return kadrun::success();
    }

    // The block is optional (see probe_blend_block); once its signature matched, every
    // failure is an error.
    kadrun::Result<void> read_blend_block(Animation& animation) {
        KADRUN_TRY_ASSIGN(const bool present, reader_.probe_blend_block());
        if (!present) return kadrun::success();

        // The name count is a u64, and read_cstrings checks it against the remaining bytes.
        KADRUN_TRY_ASSIGN(const std::uint64_t name_count, reader_.read_u64("blend-shape name count"));
        // Each name takes its terminating zero byte and, later, its u32 key count.
        KADRUN_TRY_ASSIGN(std::vector<std::string> names,
                          reader_.read_cstrings(name_count, 1 + 4, "blend-shape names", "blend-shape name"));

        // A 4-byte frame number followed by a 12-byte value.
        constexpr std::size_t record_size = 4 + 12;
        for (std::size_t shape = 0; shape < names.size(); ++shape) {
            const FieldName what("keys of blend shape", shape);
            // Key counts here are always u32, whatever the header's frame width.
            KADRUN_TRY_ASSIGN(const std::uint32_t count, reader_.read_u32(what));
            // A shape with no keys makes no curve, and its name is dropped.
            if (count == 0) continue;
            KADRUN_TRY(reader_.check_count(count, record_size, what));
            // names[shape] is moved out because each name is used only once.
            Curve curve(std::move(names[shape]), CurveAttribute::BlendShape, CurveMode::Absolute);
            const kadrun::Keyframes::Unfilled fill = curve.keyframes.append_unfilled(count);
            // The value holds three floats; the weight is the first, the others are unused.
            KADRUN_TRY(reader_.read_records(count, record_size, what,
                                            [&](const std::byte* key, std::uint64_t index, std::uint64_t) {
                                            // Only the first float is stored; the other eight
                                            // bytes of the record are skipped.
                                            fill.frames[index] = kadrun::load_le<std::uint32_t>(key);
                                            fill.columns[0][index] = kadrun::load_le<float>(key + 4);
                                        }));
            animation.curves.push_back(std::move(curve));
        }
        return kadrun::success();
    }

    BufferedFileReader& reader_;
    Header header_{};
    // Stays 1 until read() derives it from the header.
    std::size_t frame_width_ = 1;
    // Each name is held once, whatever the number of curves and overrides that carry it.
    std::size_t bone_count() const noexcept { return bone_names_ ? bone_names_->size() : 0; }
    // A bone's name shares the array of names.
    kadrun::SharedText bone_name(std::size_t bone) const {
        // Uses the aliasing constructor: the result points at one name but shares ownership of the
        // whole array. `bone` must be below bone_count(); callers check it or loop within it.
        return kadrun::SharedText(std::shared_ptr<const std::string>(bone_names_, &(*bone_names_)[bone]));
    }

    std::shared_ptr<const std::vector<std::string>> bone_names_;
    // The keys of the bones' curves, a few curves to a block.
    kadrun::KeyframeBlocks key_blocks_;
};

}  // namespace

// The reader must be at the start of the file; a fresh MovalaReader is used for each call.
kadrun::Result<Animation> read_animation(BufferedFileReader& reader) {
    return MovalaReader(reader).read();
}

kadrun::Result<HeaderFacts> read_header_facts(std::string_view path) {
    KADRUN_TRY_ASSIGN(BufferedFileReader reader, BufferedFileReader::open(path));
    // Only the fixed header is read, so a file whose later sections are damaged still gives its
    // facts.
    KADRUN_TRY_ASSIGN(const Header header, read_header<Header>(reader, "header"));
    return HeaderFacts{
        .animation_type = header.animation_type(),
        .frame_count = header.frame_count(),
        .bone_count = header.bone_count(),
    };
}

// Opens the file; a failure to open it becomes the result.
kadrun::Result<Animation> read_animation(std::string_view path) { return run_on_file<MovalaReader>(path); }

kadrun::Result<Animation> read_animation(std::span<const std::byte> bytes, std::string label) {
    return run_on_memory<MovalaReader>(bytes, std::move(label));
}

}  // namespace torvex::movala
