#include "platform/ui/x11/X11Window.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace platform::x11 {

namespace {

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | PropertyChangeMask | FocusChangeMask
    | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask
    | LeaveWindowMask;

// _NET_WM_STATE client messages.
constexpr long kStateRemove = 0;
constexpr long kStateAdd = 1;
// The request comes from a normal application.
constexpr long kSourceApplication = 1;

// The hints a window manager reads for which decorations and functions
// (close, minimise, maximise, resize) a window has.
struct MotifHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long kMotifFunctionsFlag = 1;
constexpr unsigned long kMotifDecorationsFlag = 2;
constexpr unsigned long kMotifFunctionResize = 2;
constexpr unsigned long kMotifFunctionMove = 4;
constexpr unsigned long kMotifFunctionMinimize = 8;
constexpr unsigned long kMotifFunctionMaximize = 16;
constexpr unsigned long kMotifFunctionClose = 32;
constexpr unsigned long kMotifDecorationBorder = 2;
constexpr unsigned long kMotifDecorationResizeHandle = 4;
constexpr unsigned long kMotifDecorationTitle = 8;
constexpr unsigned long kMotifDecorationMenu = 16;
constexpr unsigned long kMotifDecorationMinimize = 32;
constexpr unsigned long kMotifDecorationMaximize = 64;

} // namespace

X11Window::X11Window(X11Connection& connection, const std::shared_ptr<Window>& window, bool withAlpha)
    : m_connection(connection)
    , m_window(window)
    , m_layerWindow(window.get())
{
    ::Display* display = connection.display();
    Visual* visual = connection.defaultVisual();
    int depth = connection.defaultDepth();
    XSetWindowAttributes attributes {};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask;
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = kWindowEvents;
    m_eventMask = kWindowEvents;
    if (withAlpha && connection.argbVisual()) {
        visual = connection.argbVisual()->visual;
        depth = 32;
        m_colormap = XCreateColormap(display, connection.root(), visual, AllocNone);
        attributes.colormap = m_colormap;
        mask |= CWColormap;
        m_withAlpha = true;
    }
    m_id = XCreateWindow(display, connection.root(), 0, 0, 1, 1, 0, depth, InputOutput, visual, mask, &attributes);
    m_surface = std::make_unique<X11WindowSurface>(connection, m_id, visual, depth);
    setHints();
}

X11Window::~X11Window()
{
    m_surface.reset();
    ::Display* display = m_connection.display();
    if (m_catcher)
        XDestroyWindow(display, m_catcher);
    XDestroyWindow(display, m_id);
    if (m_colormap)
        XFreeColormap(display, m_colormap);
}

void X11Window::setHints()
{
    ::Display* display = m_connection.display();
    const Atoms& atoms = m_connection.atoms();
    Atom protocols[] = { atoms.wmDeleteWindow, atoms.wmTakeFocus };
    XSetWMProtocols(display, m_id, protocols, 2);

    XWMHints hints {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(display, m_id, &hints);

    XClassHint classHint {};
    char name[] = "lesson-client";
    char className[] = "LessonClient";
    classHint.res_name = name;
    classHint.res_class = className;
    XSetClassHint(display, m_id, &classHint);

    long pid = static_cast<long>(::getpid());
    XChangeProperty(display, m_id, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&pid), 1);
    m_connection.setAtomListProperty(m_id, atoms.netWmWindowType, { atoms.netWmWindowTypeNormal });

    writeDecorations();
}

void X11Window::setDecorations(const Decorations& decorations)
{
    if (decorations == m_decorations)
        return;
    m_decorations = decorations;
    writeDecorations();
}

void X11Window::setOverrideRedirect(bool overrideRedirect)
{
    XSetWindowAttributes attributes {};
    attributes.override_redirect = overrideRedirect ? True : False;
    XChangeWindowAttributes(m_connection.display(), m_id, CWOverrideRedirect, &attributes);
}

void X11Window::setVisibleRuns(std::optional<std::vector<PixelRun>> runs)
{
    if (runs == m_visibleRuns)
        return;
    m_visibleRuns = std::move(runs);
    ::Display* display = m_connection.display();
    if (!m_visibleRuns) {
        XShapeCombineMask(display, m_id, ShapeBounding, 0, 0, None, ShapeSet);
        return;
    }
    std::vector<XRectangle> rectangles;
    rectangles.reserve(m_visibleRuns->size());
    for (const auto& run : *m_visibleRuns)
        rectangles.push_back({ static_cast<short>(run.x), static_cast<short>(run.y),
            static_cast<unsigned short>(run.width), 1 });
    XShapeCombineRectangles(display, m_id, ShapeBounding, 0, 0, rectangles.data(),
        static_cast<int>(rectangles.size()), ShapeSet, YXBanded);
}

void X11Window::setCatchesPointer(bool catches)
{
    if (catches == m_catcherWanted)
        return;
    m_catcherWanted = catches;
    if (catches && !m_catcher) {
        // The manager leaves it alone: it is no window of its own, only this
        // window's input where the visible shape has none.
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask
            | LeaveWindowMask;
        attributes.cursor = m_cursor;
        unsigned long mask = CWOverrideRedirect | CWEventMask | (m_cursor ? CWCursor : 0);
        m_catcher = XCreateWindow(m_connection.display(), m_connection.root(), m_requested.x, m_requested.y,
            static_cast<unsigned>(std::max(m_requested.width, 1)), static_cast<unsigned>(std::max(m_requested.height, 1)),
            0, 0, InputOnly, CopyFromParent, mask, &attributes);
    }
    placePointerCatcher();
}

void X11Window::placePointerCatcher()
{
    if (!m_catcher)
        return;
    ::Display* display = m_connection.display();
    bool shown = m_catcherWanted && m_mapped && !m_iconified;
    if (shown) {
        XMoveResizeWindow(display, m_catcher, m_requested.x, m_requested.y,
            static_cast<unsigned>(std::max(m_requested.width, 1)), static_cast<unsigned>(std::max(m_requested.height, 1)));
    }
    if (shown == m_catcherMapped)
        return;
    m_catcherMapped = shown;
    if (shown) {
        XMapWindow(display, m_catcher);
        stackPointerCatcher();
    } else {
        XUnmapWindow(display, m_catcher);
    }
}

void X11Window::stackPointerCatcher()
{
    if (!m_catcherMapped)
        return;
    // The root's child that holds this window now: a manager's frame, or the
    // window itself. Asked each time, as the manager may have put it in a
    // frame since the last reparenting this program heard of.
    ::Display* display = m_connection.display();
    ::Window top = m_id;
    for (;;) {
        ::Window rootReturn = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
            return;
        if (children)
            XFree(children);
        if (parent == m_connection.root() || parent == None)
            break;
        top = parent;
    }
    XWindowChanges changes {};
    changes.sibling = top;
    changes.stack_mode = Above;
    XConfigureWindow(display, m_catcher, CWSibling | CWStackMode, &changes);
}

void X11Window::writeDecorations()
{
    MotifHints motif { kMotifFunctionsFlag | kMotifDecorationsFlag, kMotifFunctionMove, 0, 0, 0 };
    if (m_decorations.titled) {
        motif.decorations = kMotifDecorationBorder | kMotifDecorationTitle | kMotifDecorationMenu;
        if (m_decorations.closable)
            motif.functions |= kMotifFunctionClose;
        if (m_decorations.miniaturizable) {
            motif.functions |= kMotifFunctionMinimize;
            motif.decorations |= kMotifDecorationMinimize;
        }
        if (m_decorations.resizable) {
            motif.functions |= kMotifFunctionResize | kMotifFunctionMaximize;
            motif.decorations |= kMotifDecorationResizeHandle | kMotifDecorationMaximize;
        }
    }
    const Atom hints = m_connection.atoms().motifWmHints;
    XChangeProperty(m_connection.display(), m_id, hints, hints, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(&motif), 5);
}

void X11Window::addEventMask(long mask)
{
    m_eventMask |= mask;
    XSelectInput(m_connection.display(), m_id, m_eventMask);
}

bool X11Window::isIconic() const
{
    auto state = m_connection.cardinalListProperty(m_id, m_connection.atoms().wmState, m_connection.atoms().wmState);
    return !state.empty() && state.front() == IconicState;
}

void X11Window::setTitle(const std::string& title)
{
    if (m_title == title)
        return;
    m_title = title;
    ::Display* display = m_connection.display();
    m_connection.setUtf8Property(m_id, m_connection.atoms().netWmName, title);
    // The old name property for tools that read only that; UTF-8 text is
    // what every current reader expects there too.
    XChangeProperty(display, m_id, XA_WM_NAME, m_connection.atoms().utf8String, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
}

void X11Window::setTransientFor(::Window parent)
{
    if (parent == m_transientFor)
        return;
    m_transientFor = parent;
    if (parent)
        XSetTransientForHint(m_connection.display(), m_id, parent);
    else
        XDeleteProperty(m_connection.display(), m_id, XA_WM_TRANSIENT_FOR);
}

void X11Window::setInputPassesThrough(bool passes)
{
    if (passes == m_inputPassesThrough)
        return;
    if (!m_connection.hasInputShapes()) {
        Log::write("x11: the server cannot shape input; a window that ignores the mouse still takes clicks");
        return;
    }
    m_inputPassesThrough = passes;
    ::Display* display = m_connection.display();
    if (passes) {
        XserverRegion empty = XFixesCreateRegion(display, nullptr, 0);
        XFixesSetWindowShapeRegion(display, m_id, ShapeInput, 0, 0, empty);
        XFixesDestroyRegion(display, empty);
    } else {
        XFixesSetWindowShapeRegion(display, m_id, ShapeInput, 0, 0, None);
    }
}

void X11Window::setCursor(::Cursor cursor)
{
    m_cursor = cursor;
    for (::Window id : { m_id, m_catcher }) {
        if (!id)
            continue;
        if (cursor)
            XDefineCursor(m_connection.display(), id, cursor);
        else
            XUndefineCursor(m_connection.display(), id);
    }
}

namespace {

// X has no empty windows.
PixelRect atLeastOnePixel(PixelRect rect)
{
    rect.width = std::max(rect.width, 1);
    rect.height = std::max(rect.height, 1);
    return rect;
}

} // namespace

void X11Window::setGeometry(const PixelRect& wanted)
{
    if (atLeastOnePixel(wanted) == m_requested && m_geometrySet)
        return;
    requestGeometryAgain(wanted);
}

void X11Window::requestGeometryAgain(const PixelRect& wanted)
{
    PixelRect rect = atLeastOnePixel(wanted);
    m_requested = rect;
    m_geometrySet = true;
    writeNormalHints();
    XMoveResizeWindow(m_connection.display(), m_id, rect.x, rect.y, static_cast<unsigned>(rect.width),
        static_cast<unsigned>(rect.height));
    m_pendingGeometry.push_back({ rect, steadySeconds(), std::nullopt });
    if (m_pendingGeometry.size() > 32)
        m_pendingGeometry.pop_front();
    placePointerCatcher();
}

void X11Window::setMinimumSize(std::optional<PixelSize> size)
{
    if (size == m_minimumSize)
        return;
    m_minimumSize = size;
    if (m_geometrySet)
        writeNormalHints();
}

void X11Window::setFixedSize(bool fixed)
{
    if (fixed == m_fixedSize)
        return;
    m_fixedSize = fixed;
    if (m_geometrySet)
        writeNormalHints();
}

void X11Window::writeNormalHints()
{
    XSizeHints hints {};
    hints.flags = USPosition | PPosition | USSize | PSize | PWinGravity;
    hints.x = m_requested.x;
    hints.y = m_requested.y;
    hints.width = m_requested.width;
    hints.height = m_requested.height;
    // Static gravity: the position is that of the window itself, not of a
    // frame the manager may put around it.
    hints.win_gravity = StaticGravity;
    if (m_fixedSize) {
        // A manager resizes no window whose smallest and largest sizes agree
        // (nor lets the user), and refuses other programs' resizes as well.
        hints.flags |= PMinSize | PMaxSize;
        hints.min_width = hints.max_width = m_requested.width;
        hints.min_height = hints.max_height = m_requested.height;
    } else if (m_minimumSize) {
        hints.flags |= PMinSize;
        hints.min_width = std::max(1, m_minimumSize->width);
        hints.min_height = std::max(1, m_minimumSize->height);
    }
    XSetWMNormalHints(m_connection.display(), m_id, &hints);
}

void X11Window::noteConfigure(const PixelRect& shown)
{
    m_known = shown;
    m_knownAt = steadySeconds();
    m_configureSeen = true;
    for (auto& request : m_pendingGeometry) {
        if (!request.answeredAt)
            request.answeredAt = m_knownAt;
    }
}

std::optional<PixelRect> X11Window::takeForeignGeometry()
{
    if (!m_configureSeen)
        return std::nullopt;
    m_configureSeen = false;
    // A request the manager never carried out as asked stops counting after
    // a while. The while is measured to when the place came, not to when
    // this program got round to reading it, and also from the manager's
    // first answer: on a busy desktop the manager may be slow to start, but
    // then carries out each request in a quick run of steps.
    auto expired = [this](const Request& request) {
        return m_knownAt - request.sentAt > kRequestPatienceSeconds
            && (!request.answeredAt || m_knownAt - *request.answeredAt > kRequestPatienceSeconds);
    };
    while (!m_pendingGeometry.empty() && expired(m_pendingGeometry.front()))
        m_pendingGeometry.pop_front();
    auto own = std::find_if(m_pendingGeometry.begin(), m_pendingGeometry.end(),
        [this](const Request& request) { return request.rect == m_known; });
    if (own != m_pendingGeometry.end()) {
        m_pendingGeometry.erase(m_pendingGeometry.begin(), own + 1);
        return std::nullopt;
    }
    if (m_known == m_requested || !m_pendingGeometry.empty())
        return std::nullopt;
    m_requested = m_known;
    placePointerCatcher();
    return m_known;
}

X11Window::States X11Window::readStates() const
{
    const Atoms& atoms = m_connection.atoms();
    States states;
    bool vertically = false;
    bool horizontally = false;
    for (Atom atom : m_connection.atomListProperty(m_id, atoms.netWmState)) {
        if (atom == atoms.netWmStateAbove)
            states.above = true;
        else if (atom == atoms.netWmStateFullscreen)
            states.fullScreen = true;
        else if (atom == atoms.netWmStateMaximizedVert)
            vertically = true;
        else if (atom == atoms.netWmStateMaximizedHorz)
            horizontally = true;
    }
    states.maximized = vertically && horizontally;
    return states;
}

std::vector<Atom> X11Window::stateAtoms(const States& states) const
{
    const Atoms& atoms = m_connection.atoms();
    std::vector<Atom> list;
    if (states.above)
        list.push_back(atoms.netWmStateAbove);
    if (states.fullScreen)
        list.push_back(atoms.netWmStateFullscreen);
    if (states.maximized) {
        list.push_back(atoms.netWmStateMaximizedVert);
        list.push_back(atoms.netWmStateMaximizedHorz);
    }
    return list;
}

void X11Window::setStates(const States& states, bool windowManagerRuns)
{
    if (states == m_states && m_statesApplied)
        return;
    const Atoms& atoms = m_connection.atoms();
    if (m_mapped && windowManagerRuns) {
        // A mapped window asks the manager, which then updates the property.
        if (states.above != m_states.above || !m_statesApplied)
            sendStateChange(states.above, atoms.netWmStateAbove);
        if (states.fullScreen != m_states.fullScreen || !m_statesApplied) {
            sendStateChange(states.fullScreen, atoms.netWmStateFullscreen);
            m_fullScreenInFlight = true;
        }
        // A manager may drop the maximised state while the window is in
        // full screen: leaving it, the window asks for the state again, and
        // what the manager shows on its way back (for a moment neither
        // state, under openbox) waits for that request.
        bool maximizedAgain = states.maximized && m_states.fullScreen && !states.fullScreen;
        if (states.maximized != m_states.maximized || !m_statesApplied || maximizedAgain) {
            sendStateChange(states.maximized, atoms.netWmStateMaximizedVert, atoms.netWmStateMaximizedHorz);
            m_maximizeInFlight = true;
            if (states.maximized)
                leavePlacingToManager();
        }
    } else {
        // Before mapping, and with no manager at all, the property is the
        // window's own to write.
        m_connection.setAtomListProperty(m_id, atoms.netWmState, stateAtoms(states));
    }
    m_states = states;
    m_statesApplied = true;
}

void X11Window::noteManagerMaximized(bool maximized)
{
    m_states.maximized = maximized;
    m_grantedMaximized = maximized;
    m_maximizeInFlight = false;
    if (maximized)
        leavePlacingToManager();
}

void X11Window::leavePlacingToManager()
{
    // Its next place is the manager's, and the window takes it (a request
    // still waited for would make that place pass for a step towards it).
    m_pendingGeometry.clear();
}

void X11Window::setFullScreenChangeInFlight(bool inFlight)
{
    if (m_fullScreenInFlight && !inFlight) {
        // The manager only now begins to place the window for the new state:
        // the requests made along with the change wait from here.
        double now = steadySeconds();
        for (auto& request : m_pendingGeometry) {
            request.sentAt = now;
            request.answeredAt.reset();
        }
    }
    m_fullScreenInFlight = inFlight;
}

void X11Window::sendStateChange(bool add, Atom state, Atom alsoState)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = m_id;
    event.xclient.message_type = m_connection.atoms().netWmState;
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? kStateAdd : kStateRemove;
    event.xclient.data.l[1] = static_cast<long>(state);
    event.xclient.data.l[2] = static_cast<long>(alsoState);
    event.xclient.data.l[3] = kSourceApplication;
    XSendEvent(m_connection.display(), m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
        &event);
}

void X11Window::map()
{
    if (m_mapped && !m_iconified)
        return;
    if (m_iconified) {
        // The manager keeps the state of a minimised window; mapping it is
        // the request to bring it back.
        XMapWindow(m_connection.display(), m_id);
        m_iconified = false;
        placePointerCatcher();
        return;
    }
    // A manager drops the state property of a withdrawn window; the next
    // mapping states it again.
    m_connection.setAtomListProperty(m_id, m_connection.atoms().netWmState, stateAtoms(m_states));
    XMapWindow(m_connection.display(), m_id);
    m_mapped = true;
    placePointerCatcher();
}

void X11Window::unmap(bool windowManagerRuns)
{
    if (!m_mapped)
        return;
    if (windowManagerRuns) {
        XWithdrawWindow(m_connection.display(), m_id, m_connection.screenNumber());
        // Letting go of the window, a manager leaves it on the root where it
        // likes, not where it stood: openbox puts it at its frame's corner
        // after a move a pager asked for, and framed there again it would
        // come back the title bar's height up and the border's width left.
        // The next mapping asks for its place again.
        m_geometrySet = false;
    } else {
        XUnmapWindow(m_connection.display(), m_id);
    }
    m_mapped = false;
    m_iconified = false;
    noteUnmapped();
}

void X11Window::iconify(bool windowManagerRuns)
{
    if (!m_mapped || m_iconified)
        return;
    if (windowManagerRuns) {
        // The manager unmaps the window and keeps it in its list (WM_STATE
        // IconicState), still managing it.
        XIconifyWindow(m_connection.display(), m_id, m_connection.screenNumber());
        m_iconified = true;
    } else {
        // Without a manager nobody keeps it: it is simply taken off.
        XUnmapWindow(m_connection.display(), m_id);
        m_mapped = false;
    }
    noteUnmapped();
}

void X11Window::noteIconified()
{
    if (!m_mapped || m_iconified)
        return;
    m_iconified = true;
    noteUnmapped();
}

void X11Window::noteRestored()
{
    m_iconified = false;
    placePointerCatcher();
}

void X11Window::noteUnmapped()
{
    m_viewable = false;
    m_focusPending = false;
    placePointerCatcher();
}

void X11Window::takeFocus(bool windowManagerRuns)
{
    m_focusPending = true;
    focusIfPending(windowManagerRuns);
}

void X11Window::focusIfPending(bool windowManagerRuns)
{
    if (!m_focusPending || !m_viewable)
        return;
    m_focusPending = false;
    ::Display* display = m_connection.display();
    if (windowManagerRuns) {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_id;
        event.xclient.message_type = m_connection.atoms().netActiveWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = kSourceApplication;
        event.xclient.data.l[1] = static_cast<long>(m_connection.lastEventTime());
        XSendEvent(display, m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    XSetInputFocus(display, m_id, RevertToParent, CurrentTime);
}

} // namespace platform::x11
