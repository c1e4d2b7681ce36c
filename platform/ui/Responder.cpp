/*
 * Defines each input handler with one macro, whose body passes the event to nextResponder when
 * that is still alive. The link is a weak pointer, so once the next responder is gone the event is
 * dropped.
 */
#include "platform/ui/Responder.h"

namespace platform {

#define PASS_ON(handler)                                                                                               \
    void Responder::handler(const Event& event)                                                                        \
    {                                                                                                                  \
        if (auto next = nextResponder())                                                                               \
            next->handler(event);                                                                                      \
    }

// Each line expands into the complete definition of one handler.
PASS_ON(mouseDown)
PASS_ON(mouseUp)
PASS_ON(mouseDragged)
PASS_ON(rightMouseDown)
PASS_ON(rightMouseUp)
PASS_ON(mouseMoved)
PASS_ON(mouseEntered)
PASS_ON(mouseExited)
PASS_ON(scrollWheel)
PASS_ON(keyDown)
PASS_ON(keyUp)

#undef PASS_ON

} // namespace platform
