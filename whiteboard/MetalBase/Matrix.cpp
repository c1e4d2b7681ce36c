/*
 * Builds the shared 4x4 matrix as the identity, then writes its scale diagonal and its translation
 * column in place.
 */
#include "whiteboard/MetalBase/Matrix.h"

#include "platform/foundation/ProcessWide.h"

Matrix::Matrix()
{
    m = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
}

Matrix& Matrix::identity()
{
    // The matrix is created once per process under this key, and every caller gets the same
    // instance.
    return platform::processWideSlot("whiteboard.Matrix", [] { return Matrix(); });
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
