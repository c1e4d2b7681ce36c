/*
 * Wraps one Xlib display connection with what the X11 back end keeps per connection: interned
 * atoms, a 32-bit ARGB visual matching Cairo's layout, whether XFixes 2 is available, and helpers
 * that read and write window properties. open installs process-wide error handlers once, opens the
 * display and marks its socket close-on-exec; the constructor then interns the atoms and looks for
 * the visual. Failed requests are logged and counted per Display in a shared, mutex-guarded map
 * that errorCount reads. hasWindowManager and hasCompositor probe the running desktop through
 * properties and selections.
 */
#include "platform/foundation/Log.h"

#include "platform/ui/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace platform::x11 {

namespace {

// Errors per display. Xlib calls the handler on the thread that made the
// failing request, which is always the main thread here; the mutex only
// guards against a test's helper connection on another thread.
std::mutex g_errorMutex;
// Allocated once and never freed, so the map outlives static destruction and stays usable from
// handlers and destructors that run late.
std::map<::Display*, unsigned long>& errorCounts()
{
    static auto* counts = new std::map<::Display*, unsigned long>;
    return *counts;
}

int logError(::Display* display, XErrorEvent* error)
{
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    {
        std::lock_guard lock(g_errorMutex);
        ++errorCounts()[display];
    }
    Log::write("x11: request " + std::to_string(error->request_code) + "." + std::to_string(error->minor_code)
        + " failed: " + text);
    // Returning from the handler lets the program carry on, so failed requests are logged and
    // counted but are not fatal.
    return 0;
}

int logLostConnection(::Display*)
{
    // Xlib ends the process when this returns; there is nothing left to draw on.
    Log::write("x11: the connection to the display was lost");
    return 0;
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& displayName)
{
    // The handlers apply to the whole process; this static's initialiser sets them on the first
    // open only.
    static bool handlersInstalled = [] {
        XSetErrorHandler(logError);
        XSetIOErrorHandler(logLostConnection);
        return true;
    }();
    (void)handlersInstalled;
    ::Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display) {
        Log::write("x11: cannot open display \"" + displayName + "\"");
        return nullptr;
    }
    // The connection must not leak into the desktop opener and other children.
    int fd = ConnectionNumber(display);
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(::Display* display)
    : m_display(display)
    , m_screen(DefaultScreen(display))
    , m_root(RootWindow(display, DefaultScreen(display)))
{
    internAtoms();
    findArgbVisual();
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Only XFixes version 2 or later counts; otherwise m_inputShapes is false.
    m_inputShapes = XFixesQueryExtension(display, &eventBase, &errorBase)
        && XFixesQueryVersion(display, &major, &minor) && major >= 2;
}

X11Connection::~X11Connection()
{
    // The count is erased after closing, so an error reported while closing does not leave an
    // entry for the freed Display.
    XCloseDisplay(m_display);
    std::lock_guard lock(g_errorMutex);
    errorCounts().erase(m_display);
}

int X11Connection::fileDescriptor() const { return ConnectionNumber(m_display); }

unsigned long X11Connection::errorCount() const
{
    std::lock_guard lock(g_errorMutex);
    auto it = errorCounts().find(m_display);
    // A connection with no failed request has no entry and reports 0.
    return it == errorCounts().end() ? 0 : it->second;
}

void X11Connection::internAtoms()
{
    struct Name {
        const char* name;
        Atom Atoms::*member;
    };
    // Each name is paired with the Atoms member it fills, so all atoms are interned in one
    // XInternAtoms round trip; passing False creates any atom that does not exist yet.
    static const Name names[] = {
        { "WM_PROTOCOLS", &Atoms::wmProtocols },
        { "WM_DELETE_WINDOW", &Atoms::wmDeleteWindow },
        { "WM_TAKE_FOCUS", &Atoms::wmTakeFocus },
        { "WM_STATE", &Atoms::wmState },
        { "WM_NAME", &Atoms::wmName },
        { "_NET_WM_NAME", &Atoms::netWmName },
        { "UTF8_STRING", &Atoms::utf8String },
        { "_NET_WM_STATE", &Atoms::netWmState },
        { "_NET_WM_STATE_ABOVE", &Atoms::netWmStateAbove },
        { "_NET_WM_STATE_FULLSCREEN", &Atoms::netWmStateFullscreen },
        { "_NET_WM_STATE_MAXIMIZED_VERT", &Atoms::netWmStateMaximizedVert },
        { "_NET_WM_STATE_MAXIMIZED_HORZ", &Atoms::netWmStateMaximizedHorz },
        { "_NET_WM_WINDOW_TYPE", &Atoms::netWmWindowType },
        { "_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::netWmWindowTypeNormal },
        { "_NET_WM_PID", &Atoms::netWmPid },
        { "_NET_ACTIVE_WINDOW", &Atoms::netActiveWindow },
        { "_NET_SUPPORTING_WM_CHECK", &Atoms::netSupportingWmCheck },
        { "_MOTIF_WM_HINTS", &Atoms::motifWmHints },
        { "CLIPBOARD", &Atoms::clipboard },
        { "TARGETS", &Atoms::targets },
        { "TEXT", &Atoms::text },
        { "INCR", &Atoms::incr },
        { "LESSON_CLIENT_PASTE", &Atoms::pasteTarget },
    };
    constexpr std::size_t count = sizeof names / sizeof names[0];
    char* list[count];
    Atom values[count];
    for (std::size_t i = 0; i < count; ++i)
        list[i] = const_cast<char*>(names[i].name);
    XInternAtoms(m_display, list, static_cast<int>(count), False, values);
    for (std::size_t i = 0; i < count; ++i)
        m_atoms.*(names[i].member) = values[i];
}

void X11Connection::findArgbVisual()
{
    // Only 32-bit TrueColor visuals of this screen are candidates. The first one with Cairo's
    // channel masks wins; if none matches, m_argb is left as it was.
    XVisualInfo wanted {};
    wanted.screen = m_screen;
    wanted.depth = 32;
    wanted.c_class = TrueColor;
    int found = 0;
    XVisualInfo* infos
        = XGetVisualInfo(m_display, VisualScreenMask | VisualDepthMask | VisualClassMask, &wanted, &found);
    for (int i = 0; i < found; ++i) {
        // Cairo's pixel layout: alpha in the top byte, then red, green, blue.
        if (infos[i].red_mask == 0xff0000 && infos[i].green_mask == 0xff00 && infos[i].blue_mask == 0xff) {
            m_argb = infos[i];
            break;
        }
    }
    if (infos)
        XFree(infos);
}

Visual* X11Connection::defaultVisual() const { return DefaultVisual(m_display, m_screen); }

int X11Connection::defaultDepth() const { return DefaultDepth(m_display, m_screen); }

bool X11Connection::hasWindowManager() const
{
    // The manager names a child window on the root, which names itself again.
    auto check = cardinalListProperty(m_root, m_atoms.netSupportingWmCheck, XA_WINDOW);
    // A missing property or a zero window id means no compliant manager is running.
    if (check.empty() || check.front() == 0)
        return false;
    auto again = cardinalListProperty(static_cast<::Window>(check.front()), m_atoms.netSupportingWmCheck, XA_WINDOW);
    // A stale property left by a manager that has exited would name a window that lacks the
    // matching property.
    return !again.empty() && again.front() == check.front();
}

bool X11Connection::hasCompositor() const
{
    // A compositor owns a selection named after the screen, for example _NET_WM_CM_S0 for screen
    // 0; any owner means one is running.
    std::string name = "_NET_WM_CM_S" + std::to_string(m_screen);
    Atom selection = XInternAtom(m_display, name.c_str(), False);
    return XGetSelectionOwner(m_display, selection) != None;
}

void X11Connection::setUtf8Property(::Window window, Atom property, const std::string& value) const
{
    // Format 8 with replace mode: the property becomes exactly these bytes, tagged UTF8_STRING.
    XChangeProperty(m_display, window, property, m_atoms.utf8String, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
}

std::optional<std::string> X11Connection::textProperty(::Window window, Atom property) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Window names are short; 64 KiB is plenty and bounds a hostile property.
    if (XGetWindowProperty(m_display, window, property, 0, 16384, False, AnyPropertyType, &type, &format, &count,
            &after, &data)
            != Success
        || type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    // A property that exists but is not 8-bit gives empty text, unlike an absent one, which gives
    // nothing.
    std::string text;
    if (format == 8 && data)
        text.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

std::vector<unsigned long> X11Connection::cardinalListProperty(::Window window, Atom property, Atom type) const
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Up to 1024 items of the requested type are read; a property of another type or format gives
    // an empty list.
    if (XGetWindowProperty(m_display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
            &data)
            == Success
        && actualType == type && format == 32 && data) {
        // Xlib hands 32-bit items as longs.
        auto* items = reinterpret_cast<unsigned long*>(data);
        values.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return values;
}

std::vector<Atom> X11Connection::atomListProperty(::Window window, Atom property) const
{
    auto values = cardinalListProperty(window, property, XA_ATOM);
    // Narrows each unsigned long to an Atom through the vector's range constructor.
    return { values.begin(), values.end() };
}

void X11Connection::setAtomListProperty(::Window window, Atom property, const std::vector<Atom>& atoms) const
{
    // In Xlib an Atom is an unsigned long, the layout that format-32 data is passed in.
    XChangeProperty(m_display, window, property, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

} // namespace platform::x11
