#pragma once

#include <array>

// A 4x4 matrix of floats in column-major order (m[12], m[13], m[14] are the
// translation). There is one shared instance, `identity`, which its users
// change in place: every user sets the scale and the translation before
// reading `m`, and the other ten entries never change, so no user depends on
// an earlier one. Main thread only.
class Matrix {
public:
    static Matrix& identity();

    Matrix& setScale(float x, float y, float z);
    Matrix& setTranslation(float x, float y, float z);

    std::array<float, 16> m {};

private:
    Matrix();
};
