#include "kadrun/animation.hpp"

namespace kadrun {

void Animation::scale(float factor) noexcept {
    for (Curve& curve : curves) {
        if (curve.attribute != CurveAttribute::Translation) continue;
        for (Keyframe& keyframe : curve.keyframes) {
            if (keyframe.value.kind() != KeyframeValue::Kind::Vector3) continue;
            const Vector3 v = keyframe.value.vector3();
            keyframe.value = KeyframeValue::of_vector3({v.x * factor, v.y * factor, v.z * factor});
        }
    }
}

}  // namespace kadrun
