/*
 * Implements the painter's save and restore, which keep a stack of flipped flags alongside the
 * back end's own state stack. It also implements the shape helpers, which build a Path and hand it
 * to the back end's fillPath or strokePath.
 */
#include "platform/ui/Painter.h"

namespace platform {

void Painter::save()
{
    m_flippedStack.push_back(m_flipped);
    saveState();
}

void Painter::restore()
{
    // An unmatched restore is ignored without touching the back end, so the flipped stack and the
    // back end's state stay in step.
    if (m_flippedStack.empty())
        return;
    m_flipped = m_flippedStack.back();
    m_flippedStack.pop_back();
    restoreState();
}

void Painter::fillRoundedRect(const Rect& rect, double rx, double ry, const Color& color)
{
    Path path;
    path.addRoundedRect(rect, rx, ry);
    fillPath(path, color);
}

void Painter::strokeRoundedRect(const Rect& rect, double rx, double ry, const Color& color, double lineWidth)
{
    Path path;
    path.addRoundedRect(rect, rx, ry);
    strokePath(path, color, lineWidth);
}

void Painter::fillEllipse(const Rect& rect, const Color& color)
{
    Path path;
    path.addEllipse(rect);
    fillPath(path, color);
}

void Painter::drawLine(Point from, Point to, const Color& color, double lineWidth)
{
    Path path;
    path.moveTo(from);
    path.lineTo(to);
    strokePath(path, color, lineWidth);
}

} // namespace platform
