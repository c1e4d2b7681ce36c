#include "platform/ui/x11/X11WindowSystem.h"

#include "platform/foundation/ExitWaits.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuPanel.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowFrameView.h"
#include "platform/ui/WindowRenderer.h"
#include "platform/ui/Workspace.h"
#include "platform/ui/x11/AlphaShape.h"

#include "platform/ui/x11/X11Clipboard.h"
#include "platform/ui/x11/X11Connection.h"
#include "platform/ui/x11/X11Cursors.h"
#include "platform/ui/x11/X11DesktopWindows.h"
#include "platform/ui/x11/X11EventSource.h"
#include "platform/ui/x11/X11GlobalMonitor.h"
#include "platform/ui/x11/X11Handles.h"
#include "platform/ui/x11/X11InputMethod.h"
#include "platform/ui/x11/X11InputTranslator.h"
#include "platform/ui/x11/X11ScreenCapture.h"
#include "platform/ui/x11/X11Window.h"

#include <X11/XKBlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace platform::x11 {

namespace {

constexpr double kAnimationFrameSeconds = 1.0 / 60;

// The opacities of the layers that are animating, to tell whether another
// frame would look any different.
void collectAnimatedOpacities(const View& view, std::vector<double>& out)
{
    if (const Layer* layer = view.layerIfAny(); layer && !layer->animations().empty())
        out.push_back(layer->presentationOpacity());
    for (const auto& sub : view.subviews())
        collectAnimatedOpacities(*sub, out);
}

// What a state the manager reports (`shown`) means for a window that asked
// for `requested`, of which the manager had granted `granted`.
enum class ManagedStateNews { RequestCarriedOut, StepTowardsRequest, UsersChange };
ManagedStateNews newsOfManagedState(bool shown, bool requested, bool granted, bool changeInFlight)
{
    // Only a change away from what the manager had already granted is the
    // user's: until then the manager is still carrying out a request.
    if (shown == requested)
        return ManagedStateNews::RequestCarriedOut;
    // Until the manager shows what was asked last, a change it reports is a
    // step of carrying out this program's requests (an earlier one, when the
    // program asked twice in a row), not the user's.
    if (granted != requested || changeInFlight)
        return ManagedStateNews::StepTowardsRequest;
    return ManagedStateNews::UsersChange;
}

X11Window::Decorations decorationsFor(Window& window, bool windowManagerRuns)
{
    // A titled window gets the manager's title bar in place of the layer's;
    // one that hid its title bar to look borderless gets none.
    unsigned style = window.styleMask();
    auto close = window.standardWindowButton(WindowButton::Close);
    auto titlebar = close ? close->superview() : nullptr;
    bool titled = windowManagerRuns && (style & WindowStyle::Titled) && !(style & WindowStyle::FullSizeContentView)
        && titlebar && titlebar->superview();
    if (!titled)
        return {};
    return { true, (style & WindowStyle::Closable) != 0, (style & WindowStyle::Miniaturizable) != 0,
        (style & WindowStyle::Resizable) != 0 };
}

} // namespace

// === Life

std::shared_ptr<X11WindowSystem> X11WindowSystem::connect(const std::string& displayName)
{
    auto connection = X11Connection::open(displayName);
    if (!connection)
        return nullptr;
    std::shared_ptr<X11WindowSystem> system(new X11WindowSystem(std::move(connection)));
    system->start();
    return system;
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<X11Connection> connection)
    : m_connection(std::move(connection))
    , m_layout(ScreenLayout::query(*m_connection))
{
    ::Display* display = m_connection->display();
    m_windowManager = m_connection->hasWindowManager();
    m_inputMethod = std::make_unique<X11InputMethod>(display);
    m_clipboard = std::make_unique<X11Clipboard>(*m_connection);
    m_cursors = std::make_unique<X11Cursors>(*m_connection);
    m_monitor = std::make_unique<X11GlobalMonitor>(*m_connection);
    m_desktop = std::make_unique<X11DesktopWindows>(*m_connection);
    m_translator = std::make_unique<X11InputTranslator>();
    // A held key repeats as presses alone, not as release-press pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    // Screen changes arrive as configure events of the root.
    XSelectInput(display, m_connection->root(), StructureNotifyMask | PropertyChangeMask);
}

void X11WindowSystem::start()
{
    m_eventSource = std::make_shared<X11EventSource>(weak_from_this());
    std::weak_ptr<X11WindowSystem> weak = weak_from_this();
    NotificationCenter::defaultCenter().addObserver(this, Window::DidBecomeKeyNotification,
        [weak](const Notification& notification) {
            if (auto system = weak.lock())
                system->keyWindowChanged(static_cast<const Window*>(notification.sender));
        });
    Log::write(std::string("x11: on display ") + DisplayString(m_connection->display())
        + (m_windowManager ? " with a window manager" : " without a window manager"));
}

X11WindowSystem::~X11WindowSystem()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    for (auto& window : m_windows)
        m_inputMethod->forget(window->id());
    m_windows.clear();
    m_desktop.reset();
    m_monitor.reset();
    m_cursors.reset();
    m_clipboard.reset();
    m_inputMethod.reset();
}

void X11WindowSystem::install()
{
    Application::shared().setWindowSystem(shared_from_this());
    RunLoop::main().setEventSource(eventSource());
}

std::shared_ptr<RunLoopEventSource> X11WindowSystem::eventSource() { return m_eventSource; }

std::shared_ptr<X11WindowSystem> makeWindowSystemIfDisplayAvailable()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    return X11WindowSystem::connect(name);
}

// === Screens and the pointer

std::vector<std::shared_ptr<Screen>> X11WindowSystem::screens() { return m_layout.screens(); }

void X11WindowSystem::refreshScreens() { m_layout = ScreenLayout::query(*m_connection); }

Point X11WindowSystem::mouseLocation()
{
    ::Window rootReturn = None;
    ::Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    XQueryPointer(m_connection->display(), m_connection->root(), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    return m_layout.pixelCentre(rootX, rootY);
}

void X11WindowSystem::setCursor(const std::shared_ptr<Cursor>& cursor)
{
    m_cursor = cursor;
    ::Cursor shape = m_cursors->cursorFor(cursor);
    for (auto& window : m_windows)
        window->setCursor(shape);
}

std::optional<X11WindowSystem::DesktopWindow> X11WindowSystem::windowAtScreenPoint(Point screenPoint)
{
    Point root = m_layout.rootPoint(screenPoint);
    auto entry = m_desktop->windowAt(static_cast<int>(std::floor(root.x)), static_cast<int>(std::floor(root.y)));
    if (!entry)
        return std::nullopt;
    bool ours = isOwnTopLevel(entry->topLevel) || find(entry->client) != nullptr;
    return DesktopWindow { entry->client, entry->title, ours };
}

std::optional<WindowSystem::DisplayedWindow> X11WindowSystem::displayedWindowAt(Point screenPoint)
{
    auto found = windowAtScreenPoint(screenPoint);
    if (!found)
        return std::nullopt;
    DisplayedWindow shown { nullptr, found->id, found->title };
    for (const auto& window : m_windows)
        if (auto layer = window->window(); layer && (window->owns(found->id) || window->topLevel() == found->id))
            shown.own = layer.get();
    return shown;
}

bool X11WindowSystem::isOwnTopLevel(unsigned long id) const
{
    return std::any_of(m_windows.begin(), m_windows.end(),
        [id](const auto& window) { return window->owns(id) || window->topLevel() == id; });
}

// === Windows

X11Window* X11WindowSystem::find(const Window& window) const
{
    for (auto& candidate : m_windows)
        if (candidate->layerWindow() == &window && candidate->window().get() == &window)
            return candidate.get();
    return nullptr;
}

X11Window* X11WindowSystem::find(unsigned long id) const
{
    for (auto& candidate : m_windows)
        if (candidate->owns(id))
            return candidate.get();
    return nullptr;
}

unsigned long X11WindowSystem::nativeWindowId(const Window& window) const
{
    auto* x11 = find(window);
    return x11 ? x11->id() : 0;
}

X11WindowSurface* X11WindowSystem::surfaceOf(const Window& window) const
{
    auto* x11 = find(window);
    return x11 ? &x11->surface() : nullptr;
}

bool X11WindowSystem::wantsAlpha(const Window& window) const
{
    return !window.isOpaque() || window.alphaValue() < 1 || window.backgroundColor().alpha < 1;
}

bool X11WindowSystem::catchesPointer(const Window& window)
{
    // A see-through window that said it takes the mouse takes it over all of
    // itself, drawn or not (a canvas to draw on), though without a
    // compositor it shows only what it draws.
    return window.mouseEventsPolicy() == MouseEventsPolicy::Accept && wantsAlpha(window) && !compositorRuns();
}

X11Window& X11WindowSystem::ensureWindow(Window& window)
{
    if (auto* existing = find(window))
        return *existing;
    pruneWindows();
    auto shared = window.sharedAs<Window>();
    m_windows.push_back(std::make_unique<X11Window>(*m_connection, shared, wantsAlpha(window)));
    X11Window& x11 = *m_windows.back();
    // A pop-up menu is the program's own business: no manager frames or places it.
    if (&window == m_menuWindow.lock().get())
        x11.setOverrideRedirect(true);
    if (long extra = m_inputMethod->extraEventMask(x11.id()))
        x11.addEventMask(extra);
    x11.setCursor(m_cursors->cursorFor(m_cursor));
    return x11;
}

void X11WindowSystem::openInputMethod()
{
    if (m_inputMethod->wasOpened())
        return;
    ::Display* display = m_connection->display();
    // Whatever was drawn goes to the server before the tables are read.
    XFlush(display);
    m_inputMethod->open();
    if (!m_inputMethod->isAvailable())
        return;
    for (auto& window : m_windows)
        if (long extra = m_inputMethod->extraEventMask(window->id()))
            window->addEventMask(extra);
    // A focus that came before the method did is handed on to it now.
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (find(focus))
        m_inputMethod->focusIn(focus);
}

void X11WindowSystem::destroyWindow(const Window& window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
        [&window](const auto& candidate) { return candidate->layerWindow() == &window; });
    if (it == m_windows.end())
        return;
    m_inputMethod->forget((*it)->id());
    if (m_pressWindow == (*it)->id())
        m_pressWindow = 0;
    m_windows.erase(it);
}

void X11WindowSystem::pruneWindows()
{
    // A window let go without being closed takes its X window along.
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        if ((*it)->window()) {
            ++it;
            continue;
        }
        m_inputMethod->forget((*it)->id());
        it = m_windows.erase(it);
    }
}

Rect X11WindowSystem::shownFrame(const X11Window& x11, const Window& window) const
{
    // Under the manager's title bar the X window shows the content alone.
    return x11.decorations().titled ? window.contentRectForFrameRect(window.frame()) : window.frame();
}

std::optional<PixelSize> X11WindowSystem::minimumSize(const X11Window& x11, const Window& window) const
{
    if (!window.keepsMinSize() || window.minSize().isEmpty())
        return std::nullopt;
    Rect smallest { window.frame().origin, window.minSize() };
    if (x11.decorations().titled)
        smallest = window.contentRectForFrameRect(smallest);
    return PixelSize { static_cast<int>(std::ceil(smallest.width())), static_cast<int>(std::ceil(smallest.height())) };
}

void X11WindowSystem::sync(X11Window& x11, Window& window)
{
    x11.setDecorations(decorationsFor(window, m_windowManager));
    X11Window::States states { window.level() > WindowLevel::Normal, window.isFullScreen(), window.isZoomed() };
    // A manager sizes a full-screen or maximised window itself, keeps the
    // place it had before, and ignores places asked for meanwhile. So the
    // state goes first, the window's place is asked for only out of those
    // states, and the manager keeps the true place to return to.
    bool managed = m_windowManager && x11.isMapped();
    bool managerPlaces = managed && (states.fullScreen || states.maximized);
    // Leaving full screen or the maximised state, the window asks for its
    // place again, though it asked for the same before: the manager's way
    // back passes through other places (the full-screen size under its
    // title bar), which are steps towards this request, not the user's
    // moves, and the window ends where it was even when the manager
    // remembered another place.
    const auto& before = x11.requestedStates();
    bool leavesManagersPlace = managed && !managerPlaces
        && ((before.fullScreen && !states.fullScreen) || (before.maximized && !states.maximized));
    // A window the user may not resize has the program's size alone; the
    // bounds go before the states, so that a manager asked for full screen
    // or maximised is not held to them.
    x11.setFixedSize(!(window.styleMask() & WindowStyle::Resizable) && !states.fullScreen);
    x11.setStates(states, m_windowManager);
    // The minimum size goes before the place: a strip the program makes of
    // a window it no longer holds to its minimum must not meet the old one.
    x11.setMinimumSize(minimumSize(x11, window));
    if (leavesManagersPlace)
        x11.requestGeometryAgain(m_layout.rootRect(shownFrame(x11, window)));
    else if (!managerPlaces)
        x11.setGeometry(m_layout.rootRect(shownFrame(x11, window)));
    x11.setTitle(window.title());
    auto parent = window.parentWindow();
    if (!parent)
        parent = window.sheetParent();
    X11Window* parentX11 = parent ? find(*parent) : nullptr;
    x11.setTransientFor(parentX11 ? parentX11->id() : 0);
    x11.setInputPassesThrough(window.ignoresMouseEvents());
    x11.setCatchesPointer(catchesPointer(window));
}

void X11WindowSystem::show(X11Window& x11, Window& window)
{
    sync(x11, window);
    x11.map();
    restack();
    if (window.isKeyWindow())
        x11.takeFocus(m_windowManager);
}

void X11WindowSystem::restack()
{
    // Front to back, as the application orders its windows (level first).
    std::vector<::Window> order;
    for (const auto& window : Application::shared().orderedWindows())
        if (auto* x11 = find(*window); x11 && x11->isMapped() && !x11->isIconified())
            order.push_back(x11->id());
    if (order.empty())
        return;
    if (!m_windowManager) {
        XRestackWindows(m_connection->display(), order.data(), static_cast<int>(order.size()));
    } else {
        // A manager has put the windows into frames of its own, so they are no
        // longer siblings to restack: ask it to raise each, the backmost first.
        for (auto it = order.rbegin(); it != order.rend(); ++it)
            XRaiseWindow(m_connection->display(), *it);
    }
    for (auto& window : m_windows)
        window->stackPointerCatcher();
}

void X11WindowSystem::windowDidChange(Window& window, WindowChange change)
{
    switch (change) {
    case WindowChange::Created:
        return;
    case WindowChange::Closed:
        destroyWindow(window);
        return;
    case WindowChange::OrderedIn:
        show(ensureWindow(window), window);
        return;
    case WindowChange::OrderedOut:
        if (auto* x11 = find(window))
            x11->unmap(m_windowManager);
        return;
    case WindowChange::Miniaturized:
        if (auto* x11 = find(window))
            x11->iconify(m_windowManager);
        return;
    case WindowChange::Appearance:
        if (auto* x11 = find(window); x11 && x11->hasAlpha() != (wantsAlpha(window) && m_connection->argbVisual())) {
            // The visual is fixed when an X window is made: make a new one.
            bool mapped = x11->isMapped();
            destroyWindow(window);
            auto& fresh = ensureWindow(window);
            sync(fresh, window);
            if (mapped)
                show(fresh, window);
            window.setViewsNeedDisplay(true);
        }
        return;
    case WindowChange::Stacking:
        if (auto* x11 = find(window)) {
            sync(*x11, window);
            restack();
        }
        return;
    case WindowChange::Frame:
    case WindowChange::Zoom:
    case WindowChange::Title:
    case WindowChange::Style:
    case WindowChange::MouseHandling:
        if (auto* x11 = find(window))
            sync(*x11, window);
        return;
    case WindowChange::NeedsDisplay:
        if (auto* x11 = find(window); x11 && window.isVisible()) {
            // Full screen is not a change of its own; it shows in the frame and here.
            sync(*x11, window);
            draw(*x11, window);
        }
        return;
    }
}

// === Drawing

void X11WindowSystem::draw(X11Window& x11, Window& window)
{
    const PixelRect& size = x11.requestedGeometry();
    X11WindowSurface& surface = x11.surface();
    if (!surface.resize(size.width, size.height))
        return;
    surface.waitUntilRead();
    Rect drawn = redrawWindowImage(window, surface.surface(), surface.hasFrame(), shownFrame(x11, window));
    surface.setHasFrame(true);
    surface.present({ static_cast<int>(drawn.x()), static_cast<int>(drawn.y()), static_cast<int>(drawn.width()),
        static_cast<int>(drawn.height()) });
    // Without a compositor, alpha is not blended: a see-through window is
    // cut to what it draws so that its clear parts show what lies below.
    bool cut = wantsAlpha(window) && !compositorRuns();
    x11.setVisibleRuns(cut ? std::optional(visibleRuns(surface.shownSurface())) : std::nullopt);
    x11.setCatchesPointer(catchesPointer(window));
    ++m_framesDrawn;
    if (!m_inputMethod->wasOpened())
        dispatchMain([weak = weak_from_this()] {
            if (auto system = weak.lock())
                system->openInputMethod();
        });
    scheduleAnimationFrame(x11, window);
}

void X11WindowSystem::scheduleAnimationFrame(X11Window& x11, Window& window)
{
    std::vector<double> opacities;
    collectAnimatedOpacities(*window.frameView(), opacities);
    bool moving = !opacities.empty() && opacities != x11.animatedOpacities();
    x11.setAnimatedOpacities(std::move(opacities));
    if (!moving)
        return;
    // Layer animations change what is drawn with time alone: ask for the
    // next frame while they still do.
    RunLoop::main().performAfter(kAnimationFrameSeconds, [weak = window.weakAs<Window>()] {
        if (auto window = weak.lock(); window && window->isVisible())
            window->setViewsNeedDisplay(true);
    });
}

bool X11WindowSystem::compositorRuns()
{
    // A compositor owns the screen's _NET_WM_CM_Sn selection. Asked at most
    // once a second: the answer costs a round trip and rarely changes.
    double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now - m_compositorCheckedAt >= 1) {
        m_compositorCheckedAt = now;
        ::Display* display = m_connection->display();
        std::string name = "_NET_WM_CM_S" + std::to_string(m_connection->screenNumber());
        m_compositor = XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
    }
    return m_compositor;
}

// === Event loop

void X11WindowSystem::waitForServer() { XSync(m_connection->display(), False); }

int X11WindowSystem::connectionFileDescriptor() const { return m_connection->fileDescriptor(); }

int X11WindowSystem::flushAndCountQueuedEvents()
{
    XFlush(m_connection->display());
    return XEventsQueued(m_connection->display(), QueuedAlready);
}

bool X11WindowSystem::waitForEvents(RunLoopMode mode, double timeoutSeconds)
{
    // A tracking loop waits here for its next event: new X events are only
    // queued for it, and the main loop runs meanwhile. The wait is for the
    // person at the display, so it counts real time whatever the loop's clock.
    auto self = shared_from_this();
    std::uint64_t before = m_eventsDelivered;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
    auto left = [&deadline] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
    ++m_trackingDepth;
    do {
        RunLoop::main().runOnce(mode, timeoutSeconds < 0 ? 1.0 : std::max(0.0, left()));
    } while (m_eventsDelivered == before && (timeoutSeconds < 0 || left() > 0));
    --m_trackingDepth;
    return m_eventsDelivered != before;
}

void X11WindowSystem::processPendingEvents()
{
    auto self = shared_from_this();
    ::Display* display = m_connection->display();
    while (XPending(display) > 0) {
        XEvent event {};
        XNextEvent(display, &event);
        // Keys go through the input method from the first one on. A focus
        // that comes first waits: the method takes it over when it opens.
        if (event.type == KeyPress || event.type == KeyRelease)
            openInputMethod();
        if (XFilterEvent(&event, None))
            continue;
        handleEvent(event);
    }
    adoptForeignGeometry();
    if (m_rawMotionPending) {
        m_rawMotionPending = false;
        handleRawPointer(static_cast<int>(X11GlobalMonitor::Kind::Motion), 0);
    }
    if (m_focusCheckPending) {
        m_focusCheckPending = false;
        checkFocusLeft();
    }
    if (m_trackingDepth == 0)
        Application::shared().dispatchQueuedEvents();
    XFlush(display);
}

void X11WindowSystem::deliver(const Event& event)
{
    ++m_eventsDelivered;
    Application::shared().postEvent(event);
}

void X11WindowSystem::handleEvent(XEvent& event)
{
    ::Display* display = m_connection->display();
    switch (event.type) {
    case KeyPress:
    case KeyRelease:
        m_connection->noteEventTime(event.xkey.time);
        break;
    case ButtonPress:
    case ButtonRelease:
        m_connection->noteEventTime(event.xbutton.time);
        break;
    case MotionNotify:
        m_connection->noteEventTime(event.xmotion.time);
        break;
    case EnterNotify:
    case LeaveNotify:
        m_connection->noteEventTime(event.xcrossing.time);
        break;
    case PropertyNotify:
        m_connection->noteEventTime(event.xproperty.time);
        break;
    default:
        break;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        return;
    }
    if (m_clipboard->handleEvent(event))
        return;
    if (auto raw = m_monitor->translate(event)) {
        // Moves are many: only the last of a batch is delivered, but always
        // before a press or release that followed it.
        if (raw->kind == X11GlobalMonitor::Kind::Motion) {
            // During a press in one of this program's windows, moves are its own.
            if (!m_pressWindow)
                m_rawMotionPending = true;
        } else {
            if (m_rawMotionPending) {
                m_rawMotionPending = false;
                handleRawPointer(static_cast<int>(X11GlobalMonitor::Kind::Motion), 0);
            }
            handleRawPointer(static_cast<int>(raw->kind), raw->button);
        }
        return;
    }
    if (event.xany.window == m_connection->root()) {
        if (event.type == ConfigureNotify)
            refreshScreens();
        else if (event.type == PropertyNotify && event.xproperty.atom == m_connection->atoms().netSupportingWmCheck)
            m_windowManager = m_connection->hasWindowManager();
        return;
    }
    X11Window* x11 = find(event.xany.window);
    if (!x11)
        return;
    auto window = x11->window();
    if (!window)
        return;
    switch (event.type) {
    case Expose:
        // What a window above covered (a sheet that closed) is drawn afresh:
        // the kept copy of the last frame need not hold it (it showed black
        // where the sheet had been until the window was next drawn whole).
        // The redraw is one deferred pass however many parts are exposed.
        window->setViewsNeedDisplay(true);
        return;
    case ConfigureNotify:
        handleConfigure(*x11, event);
        return;
    case MapNotify:
        x11->setViewable(true);
        if (x11->isIconified() && window->isMiniaturized()) {
            // The user brought the minimised window back through the manager.
            x11->noteRestored();
            window->deminiaturize();
        }
        x11->focusIfPending(m_windowManager);
        return;
    case UnmapNotify:
        x11->setViewable(false);
        if (x11->isMapped() && !x11->isIconified() && x11->isIconic()) {
            // The user minimised the window through the window manager,
            // which keeps it for him to bring back.
            x11->noteIconified();
            window->desktopDidMiniaturize();
        }
        return;
    case ReparentNotify: {
        // Find the root's child that now holds the window (the manager's frame).
        ::Window top = None;
        ::Window parent = event.xreparent.parent;
        while (parent != m_connection->root() && parent != None) {
            top = parent;
            ::Window rootReturn = None;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display, top, &rootReturn, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
        }
        x11->setTopLevel(top);
        return;
    }
    case PropertyNotify:
        if (event.xproperty.atom == m_connection->atoms().netWmState)
            handleStateChange(*x11);
        return;
    case ClientMessage:
        if (event.xclient.message_type == m_connection->atoms().wmProtocols) {
            Atom protocol = static_cast<Atom>(event.xclient.data.l[0]);
            if (protocol == m_connection->atoms().wmDeleteWindow) {
                window->performClose();
            } else if (protocol == m_connection->atoms().wmTakeFocus && window->canBecomeKeyWindow()
                && x11->isViewable()) {
                // The manager's offer may predate this program taking the
                // window off the screen (an overlay at a share's end): a
                // window that is not viewable cannot take the focus.
                XSetInputFocus(display, x11->id(), RevertToParent, static_cast<Time>(event.xclient.data.l[1]));
            }
        }
        return;
    case FocusIn:
    case FocusOut:
        handleFocus(*x11, event);
        return;
    case KeyPress:
    case KeyRelease:
        if (auto key = m_translator->keyEvent(event.xkey, m_inputMethod->contextFor(x11->id()))) {
            key->setWindow(window);
            deliver(*key);
        }
        return;
    case ButtonPress:
    case ButtonRelease:
        handleButton(*x11, event);
        return;
    case MotionNotify:
        handleMotion(*x11, event);
        return;
    case EnterNotify:
    case LeaveNotify:
        // Leaving goes through the queue like every other event: the
        // application tells the tracking areas in order.
        if (auto crossing = m_translator->crossingEvent(event.xcrossing, m_layout))
            deliver(*crossing);
        return;
    default:
        return;
    }
}

void X11WindowSystem::handleConfigure(X11Window& x11, XEvent& event)
{
    // A window this program withdrew is nobody's to place: where the
    // manager moves it while letting go of it (openbox to its frame's
    // corner) is no move of the user's, and its next mapping asks for its
    // own place again.
    if (m_windowManager && !x11.isMapped())
        return;
    const XConfigureEvent& configure = event.xconfigure;
    PixelRect shown { configure.x, configure.y, configure.width, configure.height };
    // A reparenting manager's own events carry positions inside its frame;
    // those it sends itself are in root coordinates. It need send none after
    // a move and resize the window asked for, so the place is asked of the
    // server: an old one, paired with the new size, would pass for a place
    // the manager chose once the request has waited long.
    bool inRoot = configure.send_event || x11.topLevel() == x11.id();
    if (!inRoot) {
        ::Window child = None;
        if (!XTranslateCoordinates(m_connection->display(), x11.id(), m_connection->root(), 0, 0, &shown.x, &shown.y,
                &child))
            return;
    }
    x11.noteConfigure(shown);
}

void X11WindowSystem::adoptForeignGeometry()
{
    for (auto& x11 : m_windows) {
        // A maximised place comes with the state that explains it, which may
        // come in a later batch than the place: it is asked for first, so
        // that the window takes the place as maximised (and a place it
        // leaves behind as the one to return to).
        if (m_windowManager && x11->hasUnreadPlace())
            handleStateChange(*x11);
        auto geometry = x11->takeForeignGeometry();
        auto window = x11->window();
        if (!geometry || !window)
            continue;
        // While full screen is asked for, or a change of it is not yet
        // carried out, the manager's places are steps of that change (late
        // ones too, on a busy desktop), not the user's moves.
        if (m_windowManager && (x11->requestedStates().fullScreen || x11->fullScreenChangeInFlight()))
            continue;
        // The window manager placed the window (maximised, a move by the
        // user): the window is where the manager put it, even above the
        // layer's menu-bar strip, which no X desktop has.
        Rect shown = m_layout.screenRect(*geometry);
        Rect frame = x11->decorations().titled ? window->frameRectForContentRect(shown) : shown;
        if (window->frame() != frame)
            window->desktopDidPlace(frame);
    }
}

void X11WindowSystem::handleStateChange(X11Window& x11)
{
    if (!m_windowManager)
        return;
    auto window = x11.window();
    if (!window)
        return;
    auto shown = x11.readStates();
    // A manager may drop the maximised state from what it shows while the
    // window is in full screen (openbox does) and bring it back when full
    // screen ends: full screen hides the state, it does not end it. Full
    // screen goes first, so that the window leaving it asks for the
    // maximised state again before what the manager shows of it counts.
    followFullScreen(x11, *window, shown.fullScreen);
    if (!shown.fullScreen)
        followMaximized(x11, *window, shown.maximized);
}

void X11WindowSystem::followMaximized(X11Window& x11, Window& window, bool maximized)
{
    switch (newsOfManagedState(
        maximized, x11.requestedStates().maximized, x11.grantedMaximized(), x11.maximizeChangeInFlight())) {
    case ManagedStateNews::RequestCarriedOut:
        x11.setGrantedMaximized(maximized);
        x11.setMaximizeChangeInFlight(false);
        return;
    case ManagedStateNews::StepTowardsRequest:
        return;
    case ManagedStateNews::UsersChange:
        x11.noteManagerMaximized(maximized);
        window.desktopDidZoom(maximized);
        return;
    }
}

void X11WindowSystem::followFullScreen(X11Window& x11, Window& window, bool fullScreen)
{
    switch (newsOfManagedState(
        fullScreen, x11.requestedStates().fullScreen, x11.grantedFullScreen(), x11.fullScreenChangeInFlight())) {
    case ManagedStateNews::RequestCarriedOut:
        x11.setGrantedFullScreen(fullScreen);
        x11.setFullScreenChangeInFlight(false);
        return;
    case ManagedStateNews::StepTowardsRequest:
        return;
    case ManagedStateNews::UsersChange:
        x11.setGrantedFullScreen(fullScreen);
        if (window.isFullScreen() != fullScreen)
            window.toggleFullScreen();
        return;
    }
}

void X11WindowSystem::handleFocus(X11Window& x11, XEvent& event)
{
    const XFocusChangeEvent& focus = event.xfocus;
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyPointer
        || focus.detail == NotifyInferior)
        return;
    auto window = x11.window();
    if (event.type == FocusIn) {
        // A focus event that a later change has overtaken is history: acting
        // on it would take the focus back from where it went since, and the
        // manager would answer in kind.
        ::Window focus = None;
        int revert = 0;
        XGetInputFocus(m_connection->display(), &focus, &revert);
        if (focus != x11.id())
            return;
        m_inputMethod->focusIn(x11.id());
        Application::shared().activate();
        // A window held by a sheet (its own, or another of its family's)
        // hands the keyboard on to the sheet.
        auto key = window;
        if (auto sheet = window->sheetHoldingFamily())
            key = sheet;
        while (key && key->attachedSheet())
            key = key->attachedSheet();
        if (key && key->canBecomeKeyWindow() && !key->isKeyWindow()) {
            key->makeKeyWindow();
            if (window->canBecomeMainWindow())
                window->makeMainWindow();
        }
    } else {
        m_inputMethod->focusOut(x11.id());
        m_focusCheckPending = true;
    }
}

void X11WindowSystem::checkFocusLeft()
{
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(m_connection->display(), &focus, &revert);
    if (!find(focus))
        Application::shared().deactivate();
}

void X11WindowSystem::keyWindowChanged(const Window* window)
{
    if (!window)
        return;
    auto* x11 = find(*window);
    if (!x11 || !x11->isMapped())
        return;
    // Focus events still on their way may be stale; the server knows.
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(m_connection->display(), &focus, &revert);
    if (focus != x11->id())
        x11->takeFocus(m_windowManager);
}

// === Mouse

void X11WindowSystem::handleButton(X11Window& x11, XEvent& event)
{
    auto window = x11.window();
    const XButtonEvent& button = event.xbutton;
    constexpr unsigned allButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
    if (button.type == ButtonPress) {
        m_pressWindow = x11.id();
    } else {
        unsigned released = button.button >= 1 && button.button <= 5 ? (Button1Mask << (button.button - 1)) : 0;
        if ((button.state & allButtons & ~released) == 0)
            m_pressWindow = 0;
    }
    Point screen = m_layout.pixelCentre(button.x_root, button.y_root);
    auto target = pointerTarget(x11, *window, button.window, screen);
    if (auto translated = m_translator->buttonEvent(button, m_layout, target))
        deliver(*translated);
}

void X11WindowSystem::handleMotion(X11Window& x11, XEvent& event)
{
    ::Display* display = m_connection->display();
    // Only the newest of a run of moves matters.
    XEvent next {};
    while (XPending(display) > 0) {
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window)
            break;
        XNextEvent(display, &event);
    }
    auto window = x11.window();
    Point screen = m_layout.pixelCentre(event.xmotion.x_root, event.xmotion.y_root);
    auto target = pointerTarget(x11, *window, event.xmotion.window, screen);
    deliver(m_translator->motionEvent(event.xmotion, m_layout, target));
}

std::shared_ptr<Window> X11WindowSystem::pointerTarget(
    const X11Window& x11, Window& window, unsigned long xWindow, Point screen)
{
    // The pointer catcher lies over the window alone, not over the program's
    // windows above it (a pop-up of the tool bar): the frontmost of them
    // that takes the mouse there gets it.
    if (xWindow != x11.id())
        return nullptr;
    // Where a window lets clicks through, the application looks for another
    // of its windows underneath.
    return window.acceptsMouseAt(window.convertPointFromScreen(screen)) ? window.sharedAs<Window>() : nullptr;
}

void X11WindowSystem::handleRawPointer(int kind, int button)
{
    deliverGlobal(kind, button);
}

void X11WindowSystem::deliverGlobal(int rawKind, int button)
{
    auto kind = static_cast<X11GlobalMonitor::Kind>(rawKind);
    // A press that began in one of this program's windows holds the pointer
    // grab: whatever follows is this program's own.
    if (m_pressWindow)
        return;
    ::Window rootReturn = None;
    ::Window child = None;
    int rootX = 0;
    int rootY = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(
            m_connection->display(), m_connection->root(), &rootReturn, &child, &rootX, &rootY, &x, &y, &mask))
        return;
    if (child != None && isOwnTopLevel(child))
        return;
    using RawPointer = X11InputTranslator::RawPointer;
    RawPointer raw = kind == X11GlobalMonitor::Kind::Press ? RawPointer::Press
        : kind == X11GlobalMonitor::Kind::Release          ? RawPointer::Release
                                                           : RawPointer::Motion;
    auto type = X11InputTranslator::rawPointerType(raw, button, mask);
    if (!type)
        return;
    Event event = Event::mouse(*type, m_layout.pixelCentre(rootX, rootY), nullptr);
    event.setModifierFlags(X11InputTranslator::modifierFlags(mask));
    Application::shared().deliverGlobalEvent(event);
}

// === Menus, the desktop, the clipboard, the end

std::optional<std::size_t> X11WindowSystem::trackMenu(Menu& menu, Point screenLocation)
{
    auto self = shared_from_this();
    MenuPanel panel(menu, screenLocation);
    m_menuWindow = panel.window();
    ::Display* display = m_connection->display();
    bool grabbed = false;
    auto chosen = panel.track([&](Window& window) {
        // The pointer and keys go to the menu wherever they are, so that a
        // press outside it (on another program, too) dismisses it.
        auto* x11 = find(window);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (x11 && !x11->isViewable() && std::chrono::steady_clock::now() < until) {
            XSync(display, False);
            processPendingEvents();
        }
        if (!x11 || !x11->isViewable()) {
            Log::write("x11: the menu did not show in time; it takes no grab");
            return;
        }
        constexpr unsigned pointerEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        int pointer = XGrabPointer(
            display, x11->id(), True, pointerEvents, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        int keyboard = XGrabKeyboard(display, x11->id(), True, GrabModeAsync, GrabModeAsync, CurrentTime);
        grabbed = true;
        if (pointer != GrabSuccess || keyboard != GrabSuccess)
            Log::write("x11: the menu could not take the pointer or the keyboard; presses elsewhere do not dismiss it");
    });
    if (grabbed) {
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
    }
    m_menuWindow.reset();
    return chosen;
}

std::optional<ScreenPixels> X11WindowSystem::captureScreenRect(const Rect& screenRect, double)
{
    // The root window holds one pixel per point; what was drawn so far
    // reaches the server before the image is read.
    XFlush(m_connection->display());
    return captureRootPixels(*m_connection, m_layout.rootRect(screenRect));
}

bool X11WindowSystem::openURL(const std::string& url)
{
    // The address is the opener's one argument; no shell ever sees it.
    return spawnOpener("xdg-open", url);
}

std::string X11WindowSystem::pasteboardString() { return m_clipboard->text(); }

void X11WindowSystem::setPasteboardString(const std::string& text) { m_clipboard->setText(text); }

void X11WindowSystem::terminate(int exitCode)
{
    Log::write("application terminated with code " + std::to_string(exitCode));
    for (auto& window : m_windows)
        window->unmap(m_windowManager);
    XSync(m_connection->display(), False);
    // Before any exit handler: the media stops first (see ExitWaits).
    ExitWaits::runAllBeforeExit(exitCode);
    std::exit(exitCode);
}

} // namespace platform::x11
