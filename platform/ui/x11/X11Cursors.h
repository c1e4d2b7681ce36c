#pragma once

#include "platform/ui/Cursor.h"

#include "platform/ui/x11/X11Connection.h"

#include <map>
#include <memory>
#include <string>

namespace platform::x11 {

// The X cursors of the layer's cursors, made once per cursor and kept for
// the connection's life.
class X11Cursors {
public:
    explicit X11Cursors(::Display* display)
        : m_display(display)
    {
    }
    ~X11Cursors();
    X11Cursors(const X11Cursors&) = delete;
    X11Cursors& operator=(const X11Cursors&) = delete;

    // The X cursor for `cursor`; the arrow for null and for an image the
    // server cannot show.
    ::Cursor cursorFor(const std::shared_ptr<platform::Cursor>& cursor);

private:
    ::Cursor standard(const std::string& name);

    ::Display* m_display;
    std::map<std::string, ::Cursor> m_standard;
};

} // namespace platform::x11
