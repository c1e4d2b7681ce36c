/*
 * Finds which program's window lies under a root point: the root's topmost child there is taken as
 * the frame, a bounded depth-first search inside it finds the window carrying WM_STATE, and that
 * window's title is read.
 */
#include "platform/ui/x11/X11DesktopWindows.h"

namespace platform::x11 {

std::optional<X11DesktopWindows::Entry> X11DesktopWindows::windowAt(int rootX, int rootY) const
{
    ::Display* display = m_connection.display();
    int x = 0;
    int y = 0;
    ::Window child = None;
    // The server answers with the topmost mapped child of the root there.
    XTranslateCoordinates(display, m_connection.root(), m_connection.root(), rootX, rootY, &x, &y, &child);
    // None means the point is over the bare root, so there is no entry.
    if (child == None)
        return std::nullopt;
    Entry entry;
    entry.topLevel = child;
    entry.client = clientWindowOf(child);
    entry.title = titleOf(entry.client);
    return entry;
}

::Window X11DesktopWindows::clientWindowOf(::Window topLevel) const
{
    ::Window client = findClient(topLevel, 0);
    // A window with no WM_STATE in its first levels counts as its own client.
    return client ? client : topLevel;
}

::Window X11DesktopWindows::findClient(::Window window, int depth) const
{
    ::Display* display = m_connection.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A zero-length read is enough: only the returned type matters, and None means the property is
    // absent.
    XGetWindowProperty(display, window, m_connection.atoms().wmState, 0, 0, False, AnyPropertyType, &type, &format,
        &count, &after, &data);
    if (data)
        XFree(data);
    if (type != None)
        return window;
    // Frames nest the client a level or two deep; a deeper search only
    // wastes round trips.
    if (depth >= 3)
        return None;
    ::Window rootReturn = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
        return None;
    ::Window found = None;
    // XQueryTree lists children bottom to top, so walking from the end tries the topmost child
    // first; the first match ends the search.
    for (unsigned int i = childCount; i > 0 && !found; --i)
        found = findClient(children[i - 1], depth + 1);
    if (children)
        XFree(children);
    return found;
}

std::string X11DesktopWindows::titleOf(::Window client) const
{
    const Atoms& atoms = m_connection.atoms();
    // The UTF-8 extended name wins, WM_NAME is the fallback, and a window with neither gets an
    // empty title.
    if (auto name = m_connection.textProperty(client, atoms.netWmName))
        return *name;
    return m_connection.textProperty(client, atoms.wmName).value_or("");
}

} // namespace platform::x11
