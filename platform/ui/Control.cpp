/*
 * Tracks a pointer press on a control. mouseDown starts tracking and sets the highlight,
 * mouseDragged keeps the highlight matching whether the pointer is inside, and mouseUp clears both
 * and completes the click only inside an enabled control.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

namespace platform {

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Disabling during a press ends tracking, so the next mouseUp completes nothing.
    if (!enabled) {
        m_tracking = false;
        m_highlighted = false;
    }
    setNeedsDisplay();
}

bool Control::sendAction()
{
    // Hold ourselves: the action may remove this control from its window.
    auto self = sharedAs<Control>();
    if (!m_action)
        return false;
    return Application::shared().sendAction(m_action, *this);
}

void Control::performClick()
{
    if (!m_enabled)
        return;
    // Held because completeClick may remove this control from its window.
    auto self = sharedAs<Control>();
    completeClick();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    setNeedsDisplay();
}

void Control::mouseDown(const Event& event)
{
    // A disabled control swallows the press.
    if (!m_enabled)
        return;
    m_tracking = true;
    setHighlighted(true);
    trackPointer(event, true);
}

void Control::mouseDragged(const Event& event)
{
    if (!m_tracking)
        return;
    Point local = convertPointFromView(event.locationInWindow(), nullptr);
    bool inside = bounds().contains(local);
    setHighlighted(inside);
    trackPointer(event, inside);
}

void Control::mouseUp(const Event& event)
{
    if (!m_tracking)
        return;
    auto self = sharedAs<Control>();
    // Tracking and highlight are cleared before completeClick, so the control is back at rest when
    // its action runs.
    m_tracking = false;
    setHighlighted(false);
    Point local = convertPointFromView(event.locationInWindow(), nullptr);
    if (m_enabled && bounds().contains(local))
        completeClick();
}

} // namespace platform
