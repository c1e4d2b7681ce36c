#pragma once

#include "platform/ui/Object.h"
#include "platform/ui/View.h"

namespace platform {

// A view that the user operates: enabled or not, and an action sent when it
// is used. The pointer press is tracked: a press that is released inside an
// enabled control completes it (see mouseUp), one released outside does not.
class Control : public View {
public:
    using View::View;

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool enabled);
    const Action& action() const { return m_action; }
    void setAction(Action action) { m_action = std::move(action); }
    // Sends the action through the application; false when there is none.
    bool sendAction();
    // Presses the control as a click would: completes it and sends the action.
    virtual void performClick();
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    // A control under the pointer's press that follows it out and in again.
    bool isTracking() const { return m_tracking; }
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    std::string className() const override { return "Control"; }
    bool mouseDownCanMoveWindow() const override { return false; }
    bool drawsContentAt(Point point) const override { return bounds().contains(point); }

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

protected:
    // A press released inside: the default sends the action.
    virtual void completeClick() { sendAction(); }
    // The pointer moved while pressed (inside or not).
    virtual void trackPointer(const Event&, bool /*inside*/) { }

private:
    bool m_enabled { true };
    bool m_highlighted { false };
    bool m_tracking { false };
    bool m_continuous { false };
    Action m_action;
};

} // namespace platform
