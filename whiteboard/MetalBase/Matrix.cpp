#include "whiteboard/MetalBase/Matrix.h"

#include "platform/foundation/ProcessState.h"

Matrix::Matrix()
{
    m = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
}

Matrix& Matrix::identity()
{
    static Matrix* shared = [] {
        auto* matrix = new Matrix;
        platform::ProcessState::registerReset("whiteboard.Matrix", [matrix] { *matrix = Matrix(); });
        return matrix;
    }();
    return *shared;
}

Matrix& Matrix::setScale(float x, float y, float z)
{
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return *this;
}

Matrix& Matrix::setTranslation(float x, float y, float z)
{
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return *this;
}
