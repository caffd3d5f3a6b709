#include "kadrun/animation.hpp"

namespace kadrun {

void Animation::scale(float factor) noexcept {
    for (Curve& curve : curves) {
        // Every key of a translation curve is a Vector3, so its floats are all coordinates.
        if (curve.attribute != CurveAttribute::Translation) continue;
        if (curve.keyframes.kind() != KeyframeValue::Kind::Vector3) continue;
        for (float& coordinate : curve.keyframes.values()) coordinate *= factor;
    }
}

}  // namespace kadrun
