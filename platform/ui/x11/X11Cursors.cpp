#include "platform/ui/x11/X11Cursors.h"

#include <X11/cursorfont.h>

namespace platform::x11 {

X11Cursors::~X11Cursors()
{
    for (auto& [name, cursor] : m_standard)
        XFreeCursor(m_display, cursor);
}

::Cursor X11Cursors::standard(const std::string& name)
{
    auto it = m_standard.find(name);
    if (it != m_standard.end())
        return it->second;
    unsigned shape = XC_left_ptr;
    if (name == "pointingHand")
        shape = XC_hand2;
    else if (name == "iBeam")
        shape = XC_xterm;
    else if (name == "crosshair")
        shape = XC_crosshair;
    ::Cursor cursor = XCreateFontCursor(m_display, shape);
    m_standard[name] = cursor;
    return cursor;
}

::Cursor X11Cursors::cursorFor(const std::shared_ptr<platform::Cursor>& cursor)
{
    if (!cursor)
        return standard("arrow");
    // FIXME: image cursors show the arrow until images can be read here.
    return standard(cursor->name());
}

} // namespace platform::x11
