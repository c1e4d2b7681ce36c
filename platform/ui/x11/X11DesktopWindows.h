#pragma once

#include "platform/ui/x11/X11Connection.h"

#include <optional>
#include <string>

namespace platform::x11 {

// The top-level windows of every program on the display, as the window
// list sees them: which one is at a point, and its name.
class X11DesktopWindows {
public:
    struct Entry {
        // The program's own window (the one with the manager's WM_STATE).
        ::Window client { 0 };
        // The root's child that holds it (the manager's frame, or the client).
        ::Window topLevel { 0 };
        std::string title;
    };

    explicit X11DesktopWindows(X11Connection& connection)
        : m_connection(connection)
    {
    }

    // The frontmost window at root pixel (x, y); none over the bare desktop.
    std::optional<Entry> windowAt(int rootX, int rootY) const;
    // The client window inside a root child (depth-first, bounded).
    ::Window clientWindowOf(::Window topLevel) const;
    std::string titleOf(::Window client) const;

private:
    ::Window findClient(::Window window, int depth) const;

    X11Connection& m_connection;
};

} // namespace platform::x11
