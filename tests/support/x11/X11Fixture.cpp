/*
 * Gives on-screen tests an X server, the application's X11 back end connected to it, and a second,
 * independent Xlib connection (the observer) through which the test inspects windows and injects
 * input as another client would. SetUp picks the server, connects and installs the back end, then
 * opens the observer; TearDown closes the application's windows and releases both. Queries go
 * through the observer after an XSync so that they see what earlier requests did, and settle
 * alternates syncs with short run-loop passes so that the application answers.
 * ForeignClipboardOwner owns the clipboard from a connection of its own on its own thread.
 */
#include "tests/support/x11/X11Fixture.h"

#include "platform/ui/WindowRenderer.h"
#include "platform/ui/x11/X11Connection.h"

#include <cairo.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

void X11Fixture::SetUp()
{
    ProcessFixture::SetUp();
    std::string whyNot;
    // A server with a window manager when the test wants one, otherwise a bare server with shared
    // memory, otherwise one without it; a null result skips the test rather than failing it.
    m_server = wantsWindowManager() ? x11test::managedServer(whyNot)
        : wantsSharedMemory()       ? x11test::bareServer(whyNot)
                                    : x11test::unsharedServer(whyNot);
    if (!m_server)
        GTEST_SKIP() << "no X server for on-screen tests: " << whyNot;
    m_system = platform::x11::X11WindowSystem::connect(m_server->displayName());
    ASSERT_TRUE(m_system) << "the back end could not connect to " << m_server->displayName();
    // Installed before finishLaunching, so the application launches on this back end.
    m_system->install();
    // A separate connection, so the test's queries and fake input do not pass through the back
    // end's own queue.
    m_observer = XOpenDisplay(m_server->displayName().c_str());
    ASSERT_NE(m_observer, nullptr);
    platform::Application::shared().finishLaunching();
}

void X11Fixture::TearDown()
{
    // Closing the windows and settling first lets the back end handle the closes while it is still
    // connected.
    if (m_system) {
        for (auto& window : platform::Application::shared().windows())
            window->close();
        settle();
    }
    m_system.reset();
    if (m_observer) {
        // Leave the pointer and keyboard as the next test expects them.
        XTestFakeMotionEvent(m_observer, 0, 0, 0, CurrentTime);
        XSync(m_observer, False);
        XCloseDisplay(m_observer);
        m_observer = nullptr;
    }
    ProcessFixture::TearDown();
}

bool X11Fixture::waitFor(const std::function<bool()>& done, double seconds)
{
    // The sync makes the server finish every request the observer has sent before the condition is
    // first polled.
    XSync(m_observer, False);
    return waitUntil(done, seconds);
}

void X11Fixture::settle()
{
    // Several rounds let a chain of events that goes back and forth between the application and
    // the server get through; each run-loop pass lasts at most 10 ms.
    for (int round = 0; round < 3; ++round) {
        XSync(m_system->connection().display(), False);
        if (m_observer)
            XSync(m_observer, False);
        platform::RunLoop::main().runOnce(platform::RunLoopMode::Default, 0.01);
    }
}

std::shared_ptr<platform::Window> X11Fixture::makeWindow(platform::Rect contentRect, unsigned style, const std::string& title)
{
    auto window = platform::create<platform::Window>(contentRect, style);
    window->setTitle(title);
    window->makeKeyAndOrderFront();
    // EXPECT rather than ASSERT, so the window is returned even when it never showed and the test
    // fails later on its own checks.
    EXPECT_TRUE(waitFor([&] { return xid(*window) && isViewable(xid(*window)); })) << "the window never showed";
    return window;
}

bool X11Fixture::isViewable(XId window)
{
    XWindowAttributes attributes {};
    // IsViewable needs the window and all its ancestors mapped; a failed query gives false.
    return XGetWindowAttributes(m_observer, window, &attributes) && attributes.map_state == IsViewable;
}

platform::x11::PixelRect X11Fixture::rootGeometry(XId window)
{
    XWindowAttributes attributes {};
    // A failed query leaves the attributes zeroed, which gives a zero size.
    XGetWindowAttributes(m_observer, window, &attributes);
    int x = 0;
    int y = 0;
    ::Window child = None;
    // Translating the window's origin gives root coordinates through any frames a manager has
    // added around it.
    XTranslateCoordinates(m_observer, window, DefaultRootWindow(m_observer), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

XId X11Fixture::rootWindow() { return DefaultRootWindow(m_observer); }

// Climbs parent by parent to the last window below the root; under a reparenting manager that is
// the frame, and without one it is the window itself.
XId X11Fixture::frameOf(XId window)
{
    ::Window root = DefaultRootWindow(m_observer);
    ::Window top = window;
    while (true) {
        ::Window rootReturn = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(m_observer, top, &rootReturn, &parent, &children, &count);
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            break;
        top = parent;
    }
    return top;
}

bool X11Fixture::frameCornerIsAt(XId window, int x, int y)
{
    const platform::x11::PixelRect framed = rootGeometry(frameOf(window));
    return framed.x == x && framed.y == y;
}

// XQueryTree lists the root's children bottom to top, so a larger index is higher in the stack; -1
// when the frame is not a direct child of the root.
int X11Fixture::stackingIndex(XId window)
{
    ::Window root = DefaultRootWindow(m_observer);
    ::Window top = frameOf(window);
    ::Window rootReturn = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(m_observer, root, &rootReturn, &parent, &children, &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i)
        if (children[i] == top)
            index = static_cast<int>(i);
    if (children)
        XFree(children);
    return index;
}

namespace {

// The values of a 32-bit property (atoms, cardinals), at most `most` of them.
std::vector<unsigned long> longsProperty(Display* display, XId window, const char* name, Atom type, long most)
{
    Atom property = XInternAtom(display, name, False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // most counts 32-bit units; for format 32, Xlib hands back one long per value even where long
    // is 64 bits wide, which is why the data is read as unsigned long.
    XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format, &count, &after, &data);
    std::vector<unsigned long> values;
    // Format 32 properties arrive as longs.
    if (data && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

std::vector<std::string> X11Fixture::stateNames(XId window)
{
    std::vector<std::string> names;
    // At most 64 atoms are read.
    for (unsigned long atom : longsProperty(m_observer, window, "_NET_WM_STATE", XA_ATOM, 64)) {
        char* name = XGetAtomName(m_observer, static_cast<Atom>(atom));
        names.emplace_back(name);
        XFree(name);
    }
    return names;
}

platform::x11::PixelRect X11Fixture::workArea()
{
    // _NET_WORKAREA holds four values per desktop, and the first four are desktop 0's; without the
    // property the whole screen is returned.
    auto values = longsProperty(m_observer, DefaultRootWindow(m_observer), "_NET_WORKAREA", XA_CARDINAL, 4);
    if (values.size() < 4)
        return { 0, 0, x11test::XvfbServer::kWidth, x11test::XvfbServer::kHeight };
    return { static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
        static_cast<int>(values[3]) };
}

bool X11Fixture::isMaximised(XId window)
{
    auto names = stateNames(window);
    auto has = [&names](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // Both axes must be set; one of them alone counts as not maximised.
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

std::string X11Fixture::utf8Property(XId window, const char* name)
{
    Atom property = XInternAtom(m_observer, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is 1024 32-bit units, so up to 4096 bytes; for format 8, count is the byte count
    // used for the string, and any property type is accepted.
    XGetWindowProperty(m_observer, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
        &data);
    std::string text = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data)
        XFree(data);
    return text;
}

void X11Fixture::movePointer(platform::Point screen)
{
    platform::Point root = m_system->screenLayout().rootPoint(screen);
    // Floor, so 10.7 becomes 10 and -0.5 becomes -1, the pixel the point falls in.
    XTestFakeMotionEvent(m_observer, DefaultScreen(m_observer), static_cast<int>(std::floor(root.x)),
        static_cast<int>(std::floor(root.y)), CurrentTime);
    XSync(m_observer, False);
}

void X11Fixture::pressButton(unsigned button, bool down)
{
    XTestFakeButtonEvent(m_observer, button, down ? True : False, CurrentTime);
    XSync(m_observer, False);
}

void X11Fixture::click(platform::Point screen, unsigned button)
{
    movePointer(screen);
    pressButton(button, true);
    pressButton(button, false);
}

void X11Fixture::tapKeysym(unsigned long keysym, unsigned long modifierKeysym)
{
    KeyCode modifier = modifierKeysym ? XKeysymToKeycode(m_observer, modifierKeysym) : 0;
    KeyCode key = XKeysymToKeycode(m_observer, keysym);
    // No key carries the symbol, so a free key code is borrowed for it.
    if (!key) {
        // Put the symbol on a key code the keyboard map leaves empty.
        int low = 0;
        int high = 0;
        XDisplayKeycodes(m_observer, &low, &high);
        // Scans from the highest code downward for one with no symbol at group 0, level 0.
        for (int code = high; code >= low && !key; --code)
            if (XkbKeycodeToKeysym(m_observer, static_cast<KeyCode>(code), 0, 0) == NoSymbol)
                key = static_cast<KeyCode>(code);
        // The symbol goes on both levels of that one key code, so it comes out whether or not
        // Shift is held.
        KeySym symbols[] = { keysym, keysym };
        XChangeKeyboardMapping(m_observer, key, 2, symbols, 1);
        XSync(m_observer, False);
        // The application hears of the new map before the key arrives.
        settle();
    }
    // The modifier goes down before the key and comes up after it, as a person holds it.
    if (modifier)
        XTestFakeKeyEvent(m_observer, modifier, True, CurrentTime);
    XTestFakeKeyEvent(m_observer, key, True, CurrentTime);
    XTestFakeKeyEvent(m_observer, key, False, CurrentTime);
    if (modifier)
        XTestFakeKeyEvent(m_observer, modifier, False, CurrentTime);
    XSync(m_observer, False);
}

std::optional<std::string> X11Fixture::pasteInAnotherProgram()
{
    ::Window requestor = XCreateSimpleWindow(m_observer, DefaultRootWindow(m_observer), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(m_observer, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(m_observer, "UTF8_STRING", False);
    Atom property = XInternAtom(m_observer, "TEST_PASTE", False);
    // A 1×1 unmapped window serves only as the requestor and as the holder of the converted
    // property.
    XConvertSelection(m_observer, clipboard, utf8, property, requestor, CurrentTime);
    XSync(m_observer, False);
    XEvent event {};
    // The owner's answer arrives as a SelectionNotify on the requestor; waitFor's sync and poll
    // give it the usual bound.
    bool answered = waitFor([&] { return XCheckTypedWindowEvent(m_observer, requestor, SelectionNotify, &event); });
    std::optional<std::string> text;
    // A property of None means that the owner refused the conversion.
    if (answered && event.xselection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads up to 1<<20 32-bit units and deletes the property as it reads, as the selection
        // protocol asks of a requestor.
        XGetWindowProperty(m_observer, requestor, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
            &after, &data);
        if (data) {
            text = std::string(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
    }
    XDestroyWindow(m_observer, requestor);
    return text;
}

ForeignClipboardOwner::ForeignClipboardOwner(const std::string& displayName, std::string text)
    : m_text(std::move(text))
    , m_thread([this, displayName] { serve(displayName); })
{
    // Waits at most 500 × 10 ms = 5 s for the thread to own the clipboard, and returns after that
    // even when ownership never came.
    for (int i = 0; i < 500 && !m_ready; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

ForeignClipboardOwner::~ForeignClipboardOwner()
{
    // The thread notices the flag when it next wakes, within about 2 ms, and then closes its
    // connection.
    m_stop = true;
    m_thread.join();
}

void ForeignClipboardOwner::serve(std::string displayName)
{
    // A connection of its own on a thread of its own, so it answers requests while the test's
    // thread blocks waiting for them; without a display it returns and m_ready keeps its value.
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return;
    ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XSync(display, False);
    // Ready only if the server really gave this window the ownership.
    m_ready = XGetSelectionOwner(display, clipboard) == window;
    while (!m_stop) {
        while (XPending(display)) {
            XEvent event {};
            XNextEvent(display, &event);
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent answer {};
            answer.xselection.type = SelectionNotify;
            answer.xselection.requestor = request.requestor;
            answer.xselection.selection = request.selection;
            answer.xselection.target = request.target;
            answer.xselection.time = request.time;
            answer.xselection.property = request.property;
            // UTF8_STRING gets the text as 8-bit data and TARGETS gets the two supported atoms;
            // any other target is refused by answering with property None.
            if (request.target == utf8) {
                XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
            } else if (request.target == targets) {
                Atom list[] = { targets, utf8 };
                XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(list), 2);
            } else {
                answer.xselection.property = None;
            }
            // Sent with no event mask, the event goes to the client that created the requestor
            // window.
            XSendEvent(display, request.requestor, False, NoEventMask, &answer);
            XFlush(display);
            // Counts every request answered, refusals included.
            ++m_answered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XCloseDisplay(display);
}

XId X11Fixture::transientFor(XId window)
{
    ::Window parent = None;
    // None when the window has no transient-for hint.
    XGetTransientForHint(m_observer, window, &parent);
    return parent;
}

int X11Fixture::depth(XId window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes(m_observer, window, &attributes);
    return attributes.depth;
}

int X11Fixture::inputRectangleCount(XId window)
{
    int count = -1;
    int ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(m_observer, window, ShapeInput, &count, &ordering);
    if (rectangles)
        XFree(rectangles);
    return count;
}

std::vector<std::uint32_t> X11Fixture::screenshot(XId window)
{
    XWindowAttributes attributes {};
    XGetWindowAttributes(m_observer, window, &attributes);
    XImage* image = XGetImage(m_observer, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (!image)
        return pixels;
    // Pixels come row by row, index y × width + x, with the top byte masked off so that only
    // 24-bit colour is compared.
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

X11Fixture::PointerShape X11Fixture::pointerShape()
{
    PointerShape shape;
    XFixesCursorImage* image = XFixesGetCursorImage(m_observer);
    if (!image)
        return shape;
    shape.width = image->width;
    shape.height = image->height;
    shape.hotX = image->xhot;
    shape.hotY = image->yhot;
    // The centre is pixel (width/2, height/2): for a 24×24 cursor, index 12 × 24 + 12 = 300; the
    // pixels are ARGB held in unsigned long.
    shape.centre = static_cast<std::uint32_t>(image->pixels[(image->height / 2) * image->width + image->width / 2]);
    XFree(image);
    return shape;
}

XId X11Fixture::focusedWindow()
{
    ::Window focused = None;
    int revert = 0;
    XGetInputFocus(m_observer, &focused, &revert);
    return focused;
}

void X11Fixture::focus(XId window)
{
    // RevertToParent hands the focus to the parent if this window goes away.
    XSetInputFocus(m_observer, window, RevertToParent, CurrentTime);
    XSync(m_observer, False);
}

XId X11Fixture::makeForeignWindow(platform::x11::PixelRect rect, const std::string& title)
{
    ::Window window = XCreateSimpleWindow(m_observer, DefaultRootWindow(m_observer), rect.x, rect.y,
        static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height), 0, 0, 0x336699);
    XSizeHints hints {};
    // USPosition and USSize mark the geometry as the user's own, which a manager honours instead
    // of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = rect.x;
    hints.y = rect.y;
    hints.width = rect.width;
    hints.height = rect.height;
    XSetWMNormalHints(m_observer, window, &hints);
    Atom utf8 = XInternAtom(m_observer, "UTF8_STRING", False);
    XChangeProperty(m_observer, window, XInternAtom(m_observer, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XMapRaised(m_observer, window);
    XSync(m_observer, False);
    // Waits with the usual bound; the window is returned whether or not it became viewable.
    waitFor([&] { return isViewable(window); });
    return window;
}

void X11Fixture::destroyForeignWindow(XId window)
{
    XDestroyWindow(m_observer, window);
    XSync(m_observer, False);
}

void X11Fixture::sendToWindowManager(XId window, const char* type, std::initializer_list<long> values)
{
    // EWMH requests go to the root with both substructure masks, so the manager, which selects
    // substructure redirection there, receives them.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_observer, type, False);
    event.xclient.format = 32;
    int at = 0;
    // Values fill data.l from its first slot; the slots left over stay zero.
    for (long value : values)
        event.xclient.data.l[at++] = value;
    XSendEvent(m_observer, DefaultRootWindow(m_observer), False, SubstructureRedirectMask | SubstructureNotifyMask,
        &event);
    XSync(m_observer, False);
}

// Under ICCCM, a WM_CHANGE_STATE carrying IconicState asks the manager to iconify the window.
void X11Fixture::requestMinimise(XId window) { sendToWindowManager(window, "WM_CHANGE_STATE", { IconicState }); }

void X11Fixture::requestActivation(XId window)
{
    // Source 2: from a pager or task bar, the user's own request.
    sendToWindowManager(window, "_NET_ACTIVE_WINDOW", { 2, CurrentTime });
}

void X11Fixture::requestFrameMove(XId window, int x, int y)
{
    // North-west gravity (the frame's corner), x and y given, from a pager.
    constexpr long kNorthWest = NorthWestGravity;
    // Gravity sits in the low byte, bits 8 and 9 say x and y are given, the width and height bits
    // stay clear so the 0, 0 are ignored, and bits 12–13 hold source 2; with NorthWestGravity = 1
    // this is 1 + 256 + 512 + 8192 = 8961.
    constexpr long kXAndY = (1L << 8) | (1L << 9);
    constexpr long kFromPager = 2L << 12;
    sendToWindowManager(window, "_NET_MOVERESIZE_WINDOW", { kNorthWest | kXAndY | kFromPager, x, y, 0, 0 });
}

void X11Fixture::dragFrameTo(XId window, int x, int y)
{
    const platform::x11::PixelRect framed = rootGeometry(frameOf(window));
    const platform::x11::PixelRect client = rootGeometry(window);
    // A point of the title bar clear of its buttons: a third of the way in,
    // half way down the strip above the window.
    const int grabX = framed.width / 3;
    // The strip between the frame's top and the client's top is the title bar; half its height, at
    // least 1, so frame y 100 and client y 124 give 12.
    const int grabY = std::max(1, (client.y - framed.y) / 2);
    auto pointAt = [&](int rootX, int rootY) {
        XTestFakeMotionEvent(m_observer, DefaultScreen(m_observer), rootX, rootY, CurrentTime);
        XSync(m_observer, False);
    };
    pointAt(framed.x + grabX, framed.y + grabY);
    pressButton(1, true);
    // The manager starts a move once the pointer has gone a few pixels; the
    // steps on the way are as a hand makes them.
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
        // Linear steps from the grab point: a frame going from x 100 to 180 has the pointer 80 × 4
        // / 8 = 40 pixels along at step 4. The last step leaves the grab point at x + grabX, so
        // the frame's corner ends at (x, y) if the manager follows the pointer exactly.
        pointAt(framed.x + grabX + (x - framed.x) * step / kSteps, framed.y + grabY + (y - framed.y) * step / kSteps);
        // Settling after each step lets the manager see each motion on its own.
        settle();
    }
    pressButton(1, false);
    settle();
}

namespace {

// Unlike longsProperty, this checks the call's status, accepts any type and reads up to 4096
// values as signed long.
std::vector<long> longListProperty(Display* display, XId window, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, AnyPropertyType,
            &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        auto* longs = reinterpret_cast<long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

bool X11Fixture::managerListsClient(XId window)
{
    // The sync has the server finish earlier requests first; the manager's own update of the list
    // may still come later.
    XSync(m_observer, False);
    auto clients = longListProperty(m_observer, DefaultRootWindow(m_observer), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), static_cast<long>(window)) != clients.end();
}

long X11Fixture::wmState(XId window)
{
    XSync(m_observer, False);
    auto state = longListProperty(m_observer, window, "WM_STATE");
    // ICCCM puts the state value first (1 normal, 3 iconic); 0 when the property is absent.
    return state.empty() ? 0 : state.front();
}

int X11Fixture::pixelsDifferingFromRendering(platform::Window& window)
{
    XId id = xid(window);
    platform::x11::PixelRect where = rootGeometry(id);
    std::vector<std::uint32_t> shown = screenshot(id);
    auto png = tempDir() / "rendered-window.png";
    // -1 when the screenshot does not cover the window's size or the rendering could not be
    // written.
    if (shown.size() != static_cast<std::size_t>(where.width * where.height)
        || !platform::renderWindowToPng(window, png))
        return -1;
    cairo_surface_t* expected = cairo_image_surface_create_from_png(png.c_str());
    int width = cairo_image_surface_get_width(expected);
    int height = cairo_image_surface_get_height(expected);
    // Under the manager's title bar the X window holds the content alone:
    // the rendering's bottom rows.
    int top = height - where.height;
    // A rendering 330 high over a window 300 high gives top 30, skipping the title bar's rows; a
    // negative top or a different width is refused.
    if (cairo_surface_status(expected) != CAIRO_STATUS_SUCCESS || width != where.width || top < 0) {
        cairo_surface_destroy(expected);
        return -1;
    }
    int stride = cairo_image_surface_get_stride(expected);
    const unsigned char* data = cairo_image_surface_get_data(expected);
    int differing = 0;
    for (int y = 0; y < where.height; ++y)
        for (int x = 0; x < where.width; ++x) {
            // Cairo image data is native-endian 32-bit pixels with alpha in the top byte, so
            // masking to 24 bits compares the same RGB as the screenshot does.
            std::uint32_t want = *reinterpret_cast<const std::uint32_t*>(data + (y + top) * stride + x * 4) & 0xFFFFFF;
            differing += (shown[static_cast<std::size_t>(y * where.width + x)] & 0xFFFFFF) != want;
        }
    cairo_surface_destroy(expected);
    return differing;
}

void X11Fixture::requestState(XId window, bool add, const char* state, const char* secondState)
{
    // Action 1 adds and 0 removes; atom 0 in the second slot stands for no second property.
    long second = secondState ? static_cast<long>(XInternAtom(m_observer, secondState, False)) : 0;
    // Source 2 (the last value): the user's own request.
    sendToWindowManager(
        window, "_NET_WM_STATE", { add ? 1 : 0, static_cast<long>(XInternAtom(m_observer, state, False)), second, 2 });
}
