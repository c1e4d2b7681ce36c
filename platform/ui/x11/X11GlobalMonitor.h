#pragma once

#include "platform/ui/x11/X11Connection.h"

#include <optional>

namespace platform::x11 {

// Pointer events anywhere on the display, from the input extension's raw
// events on the root window. They carry no position or target: the window
// system asks where the pointer is and whose window is there.
class X11GlobalMonitor {
public:
    enum class Kind { Motion, Press, Release };
    struct RawEvent {
        Kind kind { Kind::Motion };
        int button { 0 };
    };

    explicit X11GlobalMonitor(X11Connection& connection);

    bool isAvailable() const { return m_opcode != 0; }
    // The raw pointer event in `event`, if it is one; reads the cookie's data.
    std::optional<RawEvent> translate(XEvent& event) const;

private:
    X11Connection& m_connection;
    int m_opcode { 0 };
};

} // namespace platform::x11
