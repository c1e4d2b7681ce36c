/*
 * Subscribes the root window to the input extension's raw motion and button events for all master
 * devices, and turns the generic events that arrive into plain motion, press and release records.
 * m_opcode stays zero unless the constructor passes every check, which makes isAvailable false and
 * translate ignore every event.
 */
#include "platform/ui/x11/X11GlobalMonitor.h"

#include "platform/foundation/Log.h"

#include <X11/extensions/XInput2.h>

namespace platform::x11 {

X11GlobalMonitor::X11GlobalMonitor(X11Connection& connection)
    : m_connection(connection)
{
    ::Display* display = connection.display();
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &eventBase, &errorBase)) {
        Log::write("x11: no input extension; the global mouse monitor hears nothing");
        return;
    }
    // Raw events reach the root during other clients' grabs from 2.1 on.
    int major = 2;
    int minor = 2;
    // The request asks for 2.2; the server answers with the version it has, and anything below 2.1
    // is refused.
    if (XIQueryVersion(display, &major, &minor) != Success || (major == 2 && minor < 1)) {
        Log::write("x11: the input extension is too old for raw events; the global mouse monitor hears nothing");
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask { XIAllMasterDevices, static_cast<int>(sizeof bits), bits };
    XISelectEvents(display, connection.root(), &mask, 1);
    m_opcode = opcode;
}

std::optional<X11GlobalMonitor::RawEvent> X11GlobalMonitor::translate(XEvent& event) const
{
    if (!m_opcode || event.type != GenericEvent || event.xcookie.extension != m_opcode)
        return std::nullopt;
    ::Display* display = m_connection.display();
    // The cookie's data must be fetched before use and freed afterwards; a failed fetch yields no
    // event.
    if (!XGetEventData(display, &event.xcookie))
        return std::nullopt;
    std::optional<RawEvent> raw;
    auto* data = static_cast<XIRawEvent*>(event.xcookie.data);
    switch (event.xcookie.evtype) {
    case XI_RawMotion:
        raw = RawEvent { Kind::Motion, 0 };
        break;
    case XI_RawButtonPress:
        // For raw button events the detail field holds the button number.
        raw = RawEvent { Kind::Press, data->detail };
        break;
    case XI_RawButtonRelease:
        raw = RawEvent { Kind::Release, data->detail };
        break;
    default:
        break;
    }
    // Raw events also move the connection's newest event time forward.
    m_connection.noteEventTime(data->time);
    XFreeEventData(display, &event.xcookie);
    return raw;
}

} // namespace platform::x11
