/*
 * Builds a brush dab from doubles, narrowing each value to float and taking its colour from the
 * KPColor's vector form.
 */
#include "whiteboard/MetalBase/ShaderTypes.h"

#include "whiteboard/MetalBase/KPColor.h"

shader::Point::Point(double x, double y, const KPColor& c, double size, double angle)
    : position { static_cast<float>(x), static_cast<float>(y), 0, 1 }
    , color(c.asVector())
    , angle(static_cast<float>(angle))
    , size(static_cast<float>(size))
{
}
