/*
 * A borderless momentary button that paints its own rounded background, in one colour normally and
 * another while highlighted, then draws its title centred in the title colour. Each setter stores
 * its value and asks for a redraw.
 */
#include "platform/ui/FlatButton.h"

#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"

namespace platform {

FlatButton::FlatButton(Rect frame)
    : Button(frame)
{
    setBordered(false);
    setButtonType(ButtonType::MomentaryPushIn);
    setTitle("");
}

void FlatButton::setBackgroundNormalColor(const Color& color)
{
    m_normal = color;
    setNeedsDisplay();
}

void FlatButton::setBackgroundHighlightColor(const Color& color)
{
    m_highlight = color;
    setNeedsDisplay();
}

void FlatButton::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    setNeedsDisplay();
}

void FlatButton::setTitleColor(const Color& color)
{
    m_titleColor = color;
    setNeedsDisplay();
}

void FlatButton::draw(Painter& painter, const Rect&)
{
    Rect box = bounds();
    painter.fillRoundedRect(box, m_cornerRadius, m_cornerRadius, isHighlighted() ? m_highlight : m_normal);
    if (title().empty())
        return;
    AttributedString text = attributedTitle();
    TextAttributes colour;
    colour.foregroundColor = m_titleColor;
    // The title colour is laid over the whole title, replacing any colour the attributed title
    // carried.
    text.addAttributes(colour, 0, text.length());
    Size size = sizeOfText(text);
    // Centred in the bounds: a 40 by 14 title in a 100 by 30 button starts at 30,8.
    painter.drawText(text, { (box.width() - size.width) / 2, (box.height() - size.height) / 2 });
}

} // namespace platform
