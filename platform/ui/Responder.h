#pragma once

#include "platform/ui/Object.h"

namespace platform {

class Event;

// Something that takes input. Every handler passes the event on to the next
// responder unless a subclass overrides it, so an event that nobody wants
// climbs the view tree to the window and is dropped there.
class Responder : public Object {
public:
    virtual std::shared_ptr<Responder> nextResponder() const { return m_nextResponder.lock(); }
    void setNextResponder(std::weak_ptr<Responder> responder) { m_nextResponder = std::move(responder); }

    // --- mouse
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void scrollWheel(const Event& event);

    // --- keys
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);

    // --- first responder
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

private:
    std::weak_ptr<Responder> m_nextResponder;
};

} // namespace platform
