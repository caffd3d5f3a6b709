#include "kadrun/keyframes.hpp"

#include "kadrun/prefault.hpp"

namespace kadrun {

Keyframe Keyframes::operator[](std::size_t index) const {
    KADRUN_CHECK(index < size(), "keyframe index out of range");
    const float* v = values_.data() + index * components();
    switch (kind_) {
        case KeyframeValue::Kind::Vector3: return {frames_[index], KeyframeValue::of_vector3({v[0], v[1], v[2]})};
        case KeyframeValue::Kind::Quaternion:
            return {frames_[index], KeyframeValue::of_quaternion({v[0], v[1], v[2], v[3]})};
        case KeyframeValue::Kind::Bool: return {frames_[index], KeyframeValue::of_bool(v[0] != 0.0f)};
        case KeyframeValue::Kind::Float: return {frames_[index], KeyframeValue::of_float(v[0])};
        case KeyframeValue::Kind::None: break;
    }
    return {frames_[index], KeyframeValue::none()};
}

void Keyframes::push_back(std::uint32_t frame, KeyframeValue value) {
    KADRUN_CHECK(value.kind() == kind_, "keyframe value kind does not match the curve attribute");
    frames_.push_back(frame);
    switch (kind_) {
        case KeyframeValue::Kind::Vector3: {
            const Vector3 v = value.vector3();
            values_.insert(values_.end(), {v.x, v.y, v.z});
            break;
        }
        case KeyframeValue::Kind::Quaternion: {
            const Quaternion q = value.quaternion();
            values_.insert(values_.end(), {q.x, q.y, q.z, q.w});
            break;
        }
        case KeyframeValue::Kind::Bool: values_.push_back(value.boolean() ? 1.0f : 0.0f); break;
        case KeyframeValue::Kind::Float: values_.push_back(value.number()); break;
        case KeyframeValue::Kind::None: break;
    }
}

Keyframes::Unfilled Keyframes::append_unfilled(std::size_t count) {
    const std::size_t first_frame = frames_.size();
    const std::size_t first_value = values_.size();
    const std::size_t value_count = count * components();
    prepare_to_fill(frames_, first_frame + count);
    prepare_to_fill(values_, first_value + value_count);
    frames_.resize(first_frame + count);
    values_.resize(first_value + value_count);
    return {std::span(frames_).subspan(first_frame), std::span(values_).subspan(first_value)};
}

}  // namespace kadrun
