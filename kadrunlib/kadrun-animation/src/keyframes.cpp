#include "kadrun/keyframes.hpp"

#include <algorithm>

#include "kadrun/prefault.hpp"

namespace kadrun {
namespace {

std::size_t columns_of(KeyframeValue::Kind kind) noexcept {
    switch (kind) {
        case KeyframeValue::Kind::Vector3: return 3;
        case KeyframeValue::Kind::Quaternion:
        case KeyframeValue::Kind::Bool:
        case KeyframeValue::Kind::Float: return 1;
        case KeyframeValue::Kind::None: return 0;
    }
    return 0;
}

}  // namespace

Keyframes::Keyframes(KeyframeValue::Kind kind) : column_count_(columns_of(kind)), kind_(kind) {
    for (std::size_t index = 0; index < column_count_; ++index) columns_[index] = std::make_shared<Column>();
}

std::span<const float> Keyframes::column(std::size_t index) const {
    KADRUN_CHECK(index < column_count_, "keyframe column out of range");
    return *columns_[index];
}

std::span<float> Keyframes::mutable_column(std::size_t index) { return own_column(index); }

std::shared_ptr<const Keyframes::Column> Keyframes::shared_column(std::size_t index) const {
    KADRUN_CHECK(index < column_count_, "keyframe column out of range");
    return columns_[index];
}

Keyframes::Column& Keyframes::own_column(std::size_t index) {
    KADRUN_CHECK(index < column_count_, "keyframe column out of range");
    std::shared_ptr<Column>& column = columns_[index];
    if (column.use_count() > 1) column = std::make_shared<Column>(*column);
    return *column;
}

Keyframe Keyframes::operator[](std::size_t index) const {
    KADRUN_CHECK(index < size(), "keyframe index out of range");
    const std::uint32_t frame = frames_[index];
    const auto at = [&](std::size_t column, std::size_t offset) { return (*columns_[column])[offset]; };
    switch (kind_) {
        case KeyframeValue::Kind::Vector3:
            return {frame, KeyframeValue::of_vector3({at(0, index), at(1, index), at(2, index)})};
        case KeyframeValue::Kind::Quaternion:
            return {frame, KeyframeValue::of_quaternion(
                               {at(0, 4 * index), at(0, 4 * index + 1), at(0, 4 * index + 2), at(0, 4 * index + 3)})};
        case KeyframeValue::Kind::Bool: return {frame, KeyframeValue::of_bool(at(0, index) != 0.0f)};
        case KeyframeValue::Kind::Float: return {frame, KeyframeValue::of_float(at(0, index))};
        case KeyframeValue::Kind::None: break;
    }
    return {frame, KeyframeValue::none()};
}

void Keyframes::push_back(std::uint32_t frame, KeyframeValue value) {
    KADRUN_CHECK(value.kind() == kind_, "keyframe value kind does not match the curve attribute");
    switch (kind_) {
        case KeyframeValue::Kind::Vector3: {
            const Vector3 v = value.vector3();
            own_column(0).push_back(v.x);
            own_column(1).push_back(v.y);
            own_column(2).push_back(v.z);
            break;
        }
        case KeyframeValue::Kind::Quaternion: {
            const Quaternion q = value.quaternion();
            Column& column = own_column(0);
            column.insert(column.end(), {q.x, q.y, q.z, q.w});
            break;
        }
        case KeyframeValue::Kind::Bool: own_column(0).push_back(value.boolean() ? 1.0f : 0.0f); break;
        case KeyframeValue::Kind::Float: own_column(0).push_back(value.number()); break;
        case KeyframeValue::Kind::None: break;
    }
    frames_.push_back(frame);
}

Keyframes::Unfilled Keyframes::append_unfilled(std::size_t count) {
    Unfilled unfilled;
    const std::size_t first = frames_.size();
    prepare_to_fill(frames_, first + count);
    frames_.resize(first + count);
    unfilled.frames = std::span(frames_).subspan(first);
    const std::size_t floats_per_key = kind_ == KeyframeValue::Kind::Quaternion ? 4 : 1;
    for (std::size_t index = 0; index < column_count_; ++index) {
        Column& column = own_column(index);
        const std::size_t at = column.size();
        prepare_to_fill(column, at + count * floats_per_key);
        column.resize(at + count * floats_per_key);
        unfilled.columns[index] = std::span(column).subspan(at);
    }
    return unfilled;
}

bool operator==(const Keyframes& left, const Keyframes& right) {
    if (left.kind_ != right.kind_ || left.frames_ != right.frames_) return false;
    for (std::size_t index = 0; index < left.column_count_; ++index)
        if (!std::ranges::equal(left.column(index), right.column(index))) return false;
    return true;
}

}  // namespace kadrun
