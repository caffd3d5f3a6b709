#pragma once
// The math types shared by animations, models and Nexa properties.

namespace kadrun {

struct Vector2 {
    float x = 0, y = 0;
    friend bool operator==(const Vector2&, const Vector2&) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vector4&, const Vector4&) = default;
};

// A rotation, its four floats kept in the order the source file stores them.
using Quaternion = Vector4;

}  // namespace kadrun
