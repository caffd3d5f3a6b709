#include "kadrun/animation.hpp"

#include <cstddef>

namespace kadrun {

void Animation::scale(float factor) noexcept {
    for (Curve& curve : curves) {
        // Every key of a translation curve is a Vector3, so its floats are all coordinates.
        if (curve.attribute != CurveAttribute::Translation) continue;
        if (curve.keyframes.kind() != KeyframeValue::Kind::Vector3) continue;
        for (std::size_t axis = 0; axis < curve.keyframes.column_count(); ++axis)
            for (float& coordinate : curve.keyframes.mutable_column(axis)) coordinate *= factor;
    }
}

}  // namespace kadrun
