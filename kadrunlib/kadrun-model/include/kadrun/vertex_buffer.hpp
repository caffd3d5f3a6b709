#pragma once
// Vertex and triangle storage of one mesh.
//
// A mesh's vertices are held attribute by attribute: one column per attribute, each laid
// out as a Nexa file stores that attribute for all vertices, so the export can hand the
// columns to the tree without copying them:
//
//   column        bytes per vertex      content
//   Position      12                    three f32
//   Normal        12                    three f32
//   Uv (layer l)  8                     two f32, one column per layer l < uv_layers
//   WeightBone    2 * maximum_influence u16 bone index of each weight slot
//   WeightValue   4 * maximum_influence f32 weight of each weight slot
//   Color         4                     four bytes, only when `colors()` is set
//
// Values are little-endian and unaligned. All the columns of a mesh live in one block of
// memory (one allocation per mesh, or a piece of a pool that the small meshes of a model
// share). Copies of a buffer share the block until one of them changes it. Any access outside the buffer (a vertex at or past the count, a layer or
// slot past its count, a colour in a buffer without colours) is a fault of the caller
// and ends the process through the fatal handler.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "kadrun/math.hpp"
#include "kadrun/small_block_pool.hpp"
#include "kadrun/value_iterator.hpp"

namespace kadrun {

struct VertexWeight {
    std::uint16_t bone = 0;  // index into Skeleton::bones
    float weight = 0;
    friend bool operator==(const VertexWeight&, const VertexWeight&) = default;
};

// Four channels kept exactly as given, in memory order; never interpreted here.
struct VertexColor {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const VertexColor&, const VertexColor&) = default;
};

// The columns of a vertex buffer (see the table above).
enum class VertexAttribute : std::uint8_t { Position, Normal, Uv, WeightBone, WeightValue, Color };

class VertexBuffer {
public:
    static constexpr std::size_t uv_size = 8;
    static constexpr std::size_t weight_size = 6;  // a slot's bone index and weight together
    static constexpr std::size_t color_size = 4;
    // Counts above this make no sense for a vertex and could overflow the stride.
    static constexpr std::uint64_t max_attribute_count = 1u << 20;

    // No UV layers, no weight slots, no colours: 24 bytes per vertex.
    VertexBuffer() noexcept : VertexBuffer(0, 0, false) {}
    VertexBuffer(std::uint64_t uv_layers, std::uint64_t maximum_influence, bool colors) noexcept;
    VertexBuffer(const VertexBuffer& other) noexcept;
    VertexBuffer& operator=(const VertexBuffer& other) noexcept;
    VertexBuffer(VertexBuffer&&) noexcept = default;
    VertexBuffer& operator=(VertexBuffer&&) noexcept = default;

    std::uint64_t uv_layers() const noexcept { return uv_layers_; }
    std::uint64_t maximum_influence() const noexcept { return maximum_influence_; }
    bool colors() const noexcept { return colors_; }

    // Bytes per vertex over all columns: 24 + 8*uv_layers + 6*maximum_influence + (colors ? 4 : 0).
    std::size_t stride() const noexcept { return stride_; }
    std::size_t vertex_count() const noexcept { return count_; }

    // Bytes that one vertex takes in the column of `attribute`.
    std::size_t column_width(VertexAttribute attribute) const noexcept;
    // The column of `attribute` (for Uv, of `layer`) over all vertices; checks that the
    // buffer has it.
    std::span<const std::byte> column(VertexAttribute attribute, std::uint64_t layer = 0) const;
    // The same, for filling or changing it in bulk; copies the block first if it is shared.
    std::span<std::byte> mutable_column(VertexAttribute attribute, std::uint64_t layer = 0);
    // Where every column starts, for filling them all in bulk (as mutable_column, without
    // a lookup per column); copies the block first if it is shared. Layer l of the UVs
    // starts l * uv_layer_step bytes after `uv`. Null pointers for an empty buffer, and
    // `color` is null in a buffer without colours.
    struct MutableColumns {
        std::byte* position = nullptr;
        std::byte* normal = nullptr;
        std::byte* uv = nullptr;
        std::size_t uv_layer_step = 0;
        std::byte* weight_bone = nullptr;
        std::byte* weight_value = nullptr;
        std::byte* color = nullptr;
    };
    MutableColumns mutable_columns();
    // What keeps the columns alive, for holders that refer to them without copying them;
    // the columns it holds never change (a change copies them first). Nothing may be
    // written through it.
    const std::shared_ptr<std::byte[]>& owner() const noexcept {
        handed_out_ = true;
        return block_;
    }

    // Appends one vertex whose bytes are all zero and returns its index.
    std::size_t create_vertex();
    // Appends `count` zeroed vertices at once and returns the index of the first. The
    // caller must have made sure that `count` is backed by real data (a file's bytes).
    // A new block of at most SmallBlockPool::largest_block bytes comes from `pool`, when
    // given.
    std::size_t create_vertices(std::size_t count, SmallBlockPool* pool = nullptr);
    // As create_vertices, but leaves the new vertices unwritten: the caller writes every
    // column of them in full (through mutable_column) before anything reads them.
    std::size_t append_unfilled(std::size_t count, SmallBlockPool* pool = nullptr);
    // Room for `count` more vertices without reallocation.
    void reserve(std::size_t count);

    // One attribute of one vertex. The Formeld reader fills the columns in bulk instead;
    // the setters stay for code that builds a mesh vertex by vertex for the export.
    Vector3 position(std::size_t vertex) const;
    void set_position(std::size_t vertex, Vector3 value);
    Vector3 normal(std::size_t vertex) const;
    void set_normal(std::size_t vertex, Vector3 value);
    Vector2 uv(std::size_t vertex, std::uint64_t layer) const;
    void set_uv(std::size_t vertex, std::uint64_t layer, Vector2 value);
    VertexWeight weight(std::size_t vertex, std::uint64_t slot) const;
    void set_weight(std::size_t vertex, std::uint64_t slot, VertexWeight value);
    VertexColor color(std::size_t vertex) const;
    void set_color(std::size_t vertex, VertexColor value);

    // Same counts and the same bytes in every column.
    friend bool operator==(const VertexBuffer& left, const VertexBuffer& right);

private:
    // Where the column of `attribute` starts in a block of `capacity` vertices.
    std::size_t column_start(VertexAttribute attribute, std::uint64_t layer, std::size_t capacity) const noexcept;
    // The bytes of `vertex` in the column of `attribute`, `size` of them from `offset`.
    std::size_t locate(VertexAttribute attribute, std::uint64_t layer, std::size_t vertex, std::size_t offset,
                       std::size_t size) const;
    std::byte* writable(VertexAttribute attribute, std::uint64_t layer, std::size_t vertex, std::size_t offset,
                        std::size_t size);
    // A block of its own with room for `capacity` vertices, holding the current ones.
    void reallocate(std::size_t capacity, SmallBlockPool* pool = nullptr);
    // Whether another holder may read the block. A pooled block's count of owners is the
    // pool's, so it counts as shared once it has been copied or handed out.
    bool shared() const noexcept { return pooled_ ? handed_out_ : block_.use_count() > 1; }

    // A model holds a buffer per mesh: the counts that the constructor bounds take 32
    // bits, and the flags share a word with them.
    std::shared_ptr<std::byte[]> block_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    std::uint32_t uv_layers_;
    std::uint32_t maximum_influence_;
    std::uint32_t stride_;
    bool colors_;
    bool pooled_ = false;
    mutable bool handed_out_ = false;  // see shared()
};

// A triangle: three vertex indices in the order given.
struct Face {
    std::uint32_t a = 0, b = 0, c = 0;
    friend bool operator==(const Face&, const Face&) = default;
};

// The triangles of a mesh. Each is held wound the other way round (c, b, a), as a Nexa
// file stores it, in one block that copies share until one of them changes it.
class FaceBuffer {
public:
    // Steps through the stored triples, showing each face in the order given.
    class const_iterator : public ValueIterator<const_iterator, Face, std::input_iterator_tag> {
    public:
        const_iterator() = default;
        explicit const_iterator(const std::uint32_t* wound) noexcept : wound_(wound) {}
        Face operator*() const noexcept { return Face{wound_[2], wound_[1], wound_[0]}; }
        using ValueIterator::operator++;
        const_iterator& operator++() noexcept {
            wound_ += 3;
            return *this;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        const std::uint32_t* wound_ = nullptr;
    };

    FaceBuffer() = default;
    FaceBuffer(const FaceBuffer& other) noexcept;
    FaceBuffer& operator=(const FaceBuffer& other) noexcept;
    FaceBuffer(FaceBuffer&&) noexcept = default;
    FaceBuffer& operator=(FaceBuffer&&) noexcept = default;

    void push(Face face);
    // Room for `count` faces in all; the memory is mapped at once, as the faces follow.
    void reserve(std::size_t count);
    // Appends `count` faces for the caller to write in full, three indices each in the
    // stored order (c, b, a). A new small block comes from `pool`, when given.
    std::span<std::uint32_t> append_unfilled(std::size_t count, SmallBlockPool* pool = nullptr);

    std::size_t face_count() const noexcept { return count_; }
    // Checked: an index at or past the count is a fault of the caller.
    Face face(std::size_t index) const;
    const_iterator begin() const noexcept { return const_iterator(wound_indices().data()); }
    const_iterator end() const noexcept { return const_iterator(wound_indices().data() + 3 * count_); }

    // Every face's indices in the stored order (c, b, a).
    std::span<const std::uint32_t> wound_indices() const noexcept;
    // What keeps the indices alive (see VertexBuffer::owner).
    const std::shared_ptr<std::uint32_t[]>& owner() const noexcept {
        handed_out_ = true;
        return block_;
    }

private:
    // Room for `count` more faces in a block of its own.
    void make_room(std::size_t count, SmallBlockPool* pool = nullptr);
    void reallocate(std::size_t capacity, SmallBlockPool* pool = nullptr);
    bool shared() const noexcept { return pooled_ ? handed_out_ : block_.use_count() > 1; }

    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
    bool pooled_ = false;
    mutable bool handed_out_ = false;
    std::shared_ptr<std::uint32_t[]> block_;
};

}  // namespace kadrun
