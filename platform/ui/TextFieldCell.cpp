/*
 * Implements the cell that places a one-line text. cellSize() measures the string with the current
 * text engine. Drawing and editing both go through titleRectForBounds(), so an override that moves
 * the text moves both.
 */
#include "platform/ui/TextFieldCell.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextEngine.h"
#include "platform/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace platform {

Size TextFieldCell::cellSize() const
{
    auto metrics = TextEngine::current().metrics(m_font);
    double width = TextEngine::current().advance(m_stringValue, m_font);
    // A margin of 2 on each side adds 4 to both width and height before rounding up.
    return { std::ceil(width + 2 * kMargin), std::ceil(metrics.ascent + metrics.descent + 2 * kMargin) };
}

Rect TextFieldCell::titleRectForBounds(const Rect& bounds) const { return bounds.insetBy(kMargin, kMargin); }

void TextFieldCell::drawWithFrame(Painter& painter, const Rect& frame, View&)
{
    TextAttributes attributes;
    attributes.font = m_font;
    painter.drawText(AttributedString(m_stringValue, attributes), titleRectForBounds(frame),
        StringDrawing::UsesLineFragmentOrigin);
}

Rect TextFieldCell::selectWithFrame(const Rect& frame, View&, std::size_t start, std::size_t length)
{
    return beginEditing(titleRectForBounds(frame), start, length);
}

Rect TextFieldCell::beginEditing(const Rect& rect, std::size_t start, std::size_t length)
{
    m_editingRect = rect;
    // The start is clamped to the text length and the length to what remains. For a 5-byte text,
    // start 2 with length 10 gives length 3, and start 7 gives start 5 with length 0.
    m_selectionStart = std::min(start, m_stringValue.size());
    m_selectionLength = std::min(length, m_stringValue.size() - m_selectionStart);
    return rect;
}

} // namespace platform
