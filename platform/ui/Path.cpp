/*
 * Builds a path as a flat list of verb elements, each carrying three point slots: moveTo and
 * lineTo fill the first, curveTo fills all three, and closePath fills none. addRect,
 * addRoundedRect and addEllipse each emit one closed subpath through those primitives, drawing
 * every rounded quarter as a cubic whose control points sit kQuarterArc times the radius from its
 * ends. boundingBox scans the stored points, control points included.
 */
#include "platform/ui/Path.h"

#include <algorithm>
#include <limits>

namespace platform {

namespace {
// The control-point distance that makes a cubic curve approximate a quarter circle.
constexpr double kQuarterArc = 0.5522847498;
} // namespace

void Path::moveTo(Point point) { m_elements.push_back({ Verb::MoveTo, { point, {}, {} } }); }
void Path::lineTo(Point point) { m_elements.push_back({ Verb::LineTo, { point, {}, {} } }); }
void Path::curveTo(Point control1, Point control2, Point end)
{
    m_elements.push_back({ Verb::CurveTo, { control1, control2, end } });
}
void Path::closePath() { m_elements.push_back({ Verb::Close, {} }); }

void Path::addRect(const Rect& rect)
{
    moveTo({ rect.minX(), rect.minY() });
    lineTo({ rect.maxX(), rect.minY() });
    lineTo({ rect.maxX(), rect.maxY() });
    lineTo({ rect.minX(), rect.maxY() });
    closePath();
}

void Path::addRoundedRect(const Rect& rect, double rx, double ry)
{
    // The radii are clamped to half the sides, so for a 40 by 10 rect with rx = ry = 8, ry becomes
    // 5; a radius clamped to 0 on either axis falls back to a plain rectangle.
    rx = std::clamp(rx, 0.0, rect.width() / 2);
    ry = std::clamp(ry, 0.0, rect.height() / 2);
    if (rx <= 0 || ry <= 0) {
        addRect(rect);
        return;
    }
    // Control offsets along each axis, for example rx = 10 gives kx of about 5.52.
    double kx = rx * kQuarterArc;
    double ky = ry * kQuarterArc;
    double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    // Starts just right of the top-left corner on the minY edge and runs along each edge in turn;
    // each curve's first control point continues the incoming edge and its second lies on the
    // outgoing edge, so the joins have no kinks.
    moveTo({ x0 + rx, y0 });
    lineTo({ x1 - rx, y0 });
    curveTo({ x1 - rx + kx, y0 }, { x1, y0 + ry - ky }, { x1, y0 + ry });
    lineTo({ x1, y1 - ry });
    curveTo({ x1, y1 - ry + ky }, { x1 - rx + kx, y1 }, { x1 - rx, y1 });
    lineTo({ x0 + rx, y1 });
    curveTo({ x0 + rx - kx, y1 }, { x0, y1 - ry + ky }, { x0, y1 - ry });
    lineTo({ x0, y0 + ry });
    curveTo({ x0, y0 + ry - ky }, { x0 + rx - kx, y0 }, { x0 + rx, y0 });
    closePath();
}

void Path::addEllipse(const Rect& rect)
{
    // Starts at the rightmost point and goes through maxY, leftmost and minY, one quarter curve
    // each, ending where it began.
    double rx = rect.width() / 2, ry = rect.height() / 2;
    double cx = rect.midX(), cy = rect.midY();
    double kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    moveTo({ cx + rx, cy });
    curveTo({ cx + rx, cy + ky }, { cx + kx, cy + ry }, { cx, cy + ry });
    curveTo({ cx - kx, cy + ry }, { cx - rx, cy + ky }, { cx - rx, cy });
    curveTo({ cx - rx, cy - ky }, { cx - kx, cy - ry }, { cx, cy - ry });
    curveTo({ cx + kx, cy - ry }, { cx + rx, cy - ky }, { cx + rx, cy });
    closePath();
}

Rect Path::boundingBox() const
{
    // Starting from the infinities lets the first point set all four bounds.
    double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    for (const auto& element : m_elements) {
        // The number of meaningful slots for each verb; the unused slots of MoveTo, LineTo and
        // Close are skipped. For curves the control points count, so the box can be larger than
        // the drawn outline.
        int count = element.verb == Verb::CurveTo ? 3 : (element.verb == Verb::Close ? 0 : 1);
        for (int i = 0; i < count; ++i) {
            x0 = std::min(x0, element.points[i].x);
            y0 = std::min(y0, element.points[i].y);
            x1 = std::max(x1, element.points[i].x);
            y1 = std::max(y1, element.points[i].y);
        }
    }
    // With no points (an empty path or only Close elements) x0 stays infinite, and an empty
    // default Rect is returned.
    if (x0 > x1)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

} // namespace platform
