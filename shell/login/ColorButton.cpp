/*
 * Implements a self-drawn button. Its setters store the title, font and colours and ask for a
 * redraw. draw paints a rounded fill in effectBackgroundColor with the title over it. A press
 * marks the button pressed and records the event with the room-state manager. A release clears
 * that mark and sends the action only while the button is enabled and m_mouseIn is set; the
 * tracking area's enter and exit events keep m_mouseIn. initialize must run first, since it
 * installs the tracking area that updateTrackingAreas later swaps.
 */
#include "shell/login/ColorButton.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/TrackingArea.h"
#include "services/roomstate/CROperationManager.h"

using platform::Color;
using platform::TrackingOptions::ActiveAlways;
using platform::TrackingOptions::EnabledDuringMouseDrag;
using platform::TrackingOptions::MouseEnteredAndExited;

ColorButton::ColorButton(platform::Rect frame)
    : Control(frame)
{
}

void ColorButton::initialize()
{
    Control::initialize();
    setup();
}

void ColorButton::setup() { installTrackingArea(MouseEnteredAndExited | ActiveAlways); }

void ColorButton::installTrackingArea(unsigned options)
{
    // The area covers the bounds at this moment and is kept in m_trackingArea so that
    // updateTrackingAreas can find and remove it.
    m_trackingArea = std::make_shared<platform::TrackingArea>(bounds(), options, weakAs<platform::Responder>());
    addTrackingArea(m_trackingArea);
}

void ColorButton::updateTrackingAreas()
{
    // The area follows the bounds and, from now on, also reports while a drag runs.
    if (!m_trackingArea)
        return;
    // Removing the old area first keeps a single one registered; otherwise each call would add
    // another.
    removeTrackingArea(m_trackingArea);
    installTrackingArea(MouseEnteredAndExited | ActiveAlways | EnabledDuringMouseDrag);
}

void ColorButton::setTextString(const std::string& text)
{
    m_textString = text;
    setNeedsDisplay();
}

void ColorButton::setTextFont(const platform::Font& font)
{
    m_textFont = font;
    setNeedsDisplay();
}

void ColorButton::setTextColor(const Color& color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void ColorButton::setBackgroundColor(const Color& color)
{
    // An equal colour returns here without asking for a redraw.
    if (color == m_backgroudColor)
        return;
    m_backgroudColor = color;
    setNeedsDisplay();
}

platform::AttributedString ColorButton::displayString() const
{
    platform::TextAttributes attributes;
    attributes.font = m_textFont;
    attributes.foregroundColor = m_textColor;
    return platform::AttributedString(m_textString, attributes);
}

void ColorButton::setDisplayString(const platform::AttributedString& text)
{
    m_textString = text.string();
    // The empty check guards attributesAt(0); an empty title keeps the previous text colour.
    if (!text.empty())
        if (const auto& colour = text.attributesAt(0).foregroundColor)
            m_textColor = *colour;
    setNeedsDisplay();
}

Color ColorButton::effectBackgroundColor() const
{
    if (!isEnabled())
        return Color::grey(0.2);
    // Disabled wins over pressed: a disabled button stays grey even while m_mouseDown is set.
    return m_mouseDown ? m_backgroudColor.blended(0.3, Color::black()) : m_backgroudColor;
}

void ColorButton::draw(platform::Painter& painter, const platform::Rect& dirtyRect)
{
    Control::draw(painter, dirtyRect);
    // For 160 by 55 bounds the fill is 154 by 49 at (3, 3), with corners of radius 6.
    platform::Rect fill = bounds().insetBy(3, 3);
    painter.fillRoundedRect(fill, 6, 6, effectBackgroundColor());

    auto title = displayString();
    platform::Size size = platform::sizeOfText(title);
    platform::Rect box = bounds();
    // Worked: a 60 by 25 title in 160 by 55 bounds lands at (51, 18), the centred spot moved 1
    // across and 3 down.
    painter.drawText(title, platform::Point { (box.width() - size.width) / 2 + 1, (box.height() - size.height) / 2 + 3 });
}

void ColorButton::mouseDown(const platform::Event& event)
{
    CROperationManager::shareManager()->setEventMouseClick(std::make_shared<const platform::Event>(event));
    m_mouseDown = true;
    setNeedsDisplay();
}

void ColorButton::mouseUp(const platform::Event&)
{
    // A release with no press recorded by mouseDown on this button does nothing.
    if (!m_mouseDown)
        return;
    // The action may take this button out of its window.
    auto self = sharedAs<ColorButton>();
    // The pressed look is cleared before the action runs, so the redraw shows the normal fill.
    m_mouseDown = false;
    setNeedsDisplay();
    if (isEnabled() && m_mouseIn)
        sendAction();
}

void ColorButton::mouseEntered(const platform::Event&) { m_mouseIn = true; }

void ColorButton::mouseExited(const platform::Event&) { m_mouseIn = false; }
