#pragma once

#include "tests/support/x11/PixelRectPrinter.h"
#include "tests/support/display/XvfbServer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/X11WindowSystem.h"
#include "tests/support/ProcessFixture.h"

#include <atomic>
#include <functional>
#include <initializer_list>
#include <optional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

// X ids and the observer's display, named without the X headers: their
// macros (Above, Below, None ...) clash with the layer's names.
using XId = unsigned long;
struct _XDisplay;

// A test on a private X server: the application runs on the on-screen back
// end, and a second connection (the "observer") reads what the server
// reports and drives the pointer and keyboard through XTest, as a person
// and the desktop's tools would.
class X11Fixture : public testsupport::ProcessFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Tests that need a window manager override this.
    virtual bool wantsWindowManager() const { return false; }
    // Tests of a server that shares no memory with its clients override this.
    virtual bool wantsSharedMemory() const { return true; }

public:
    // Helpers are public so that checks shared by several fixtures can use them.
    platform::x11::X11WindowSystem& system() { return *m_system; }
    x11test::XvfbServer& server() { return *m_server; }
    _XDisplay* observer() { return m_observer; }

    // --- running
    // Runs the loop until `done` holds, for at most five real seconds.
    bool waitFor(const std::function<bool()>& done, double seconds = 5);
    // Lets every request and event in flight be handled.
    void settle();

    // --- windows
    std::shared_ptr<platform::Window> makeWindow(
        platform::Rect contentRect, unsigned style = platform::WindowStyle::Titled, const std::string& title = "");
    XId xid(const platform::Window& window) { return m_system->nativeWindowId(window); }
    bool isViewable(XId window);
    // Where the server has the window, in root pixels.
    platform::x11::PixelRect rootGeometry(XId window);
    // The root's child that holds the window: the manager's frame, or itself.
    XId frameOf(XId window);
    // Whether the manager's frame of the window (the window itself when
    // unframed) has its top-left corner at root pixel (x, y).
    bool frameCornerIsAt(XId window, int x, int y);
    XId rootWindow();
    // The window's place among the root's children, counted from the bottom.
    int stackingIndex(XId window);
    std::vector<std::string> stateNames(XId window);
    std::string utf8Property(XId window, const char* property);
    XId transientFor(XId window);
    int depth(XId window);
    // The rectangles of the window's input region.
    int inputRectangleCount(XId window);
    // The window's pixels as the server shows them (0x00RRGGBB), row by row.
    std::vector<std::uint32_t> screenshot(XId window);

    // The pointer's shape as the server shows it now: size, hot spot and
    // the colour (0xAARRGGBB) of its centre pixel.
    struct PointerShape {
        int width { 0 };
        int height { 0 };
        int hotX { 0 };
        int hotY { 0 };
        std::uint32_t centre { 0 };
    };
    PointerShape pointerShape();

    // --- the rest of the desktop
    XId focusedWindow();
    void focus(XId window);
    // A mapped window of another program, with a name.
    XId makeForeignWindow(platform::x11::PixelRect rect, const std::string& title);
    void destroyForeignWindow(XId window);
    // Asks the window manager to add or remove a state (two at once, as its
    // maximise button does both directions), as its key bindings do.
    void requestState(XId window, bool add, const char* state, const char* secondState = nullptr);
    // Asks the window manager to minimise the window, as its button does.
    void requestMinimise(XId window);
    // Asks the window manager to bring the window forward, as a task bar or
    // its own window list does (and so to restore it when minimised).
    void requestActivation(XId window);
    // Asks the window manager to move the window's frame, its top-left
    // corner at root pixel (x, y), as a pager or a tiling tool does for the
    // user (_NET_MOVERESIZE_WINDOW).
    void requestFrameMove(XId window, int x, int y);
    // Drags the window's frame by its title bar with the pointer, so that
    // the frame's top-left corner ends at root pixel (x, y), as a person does.
    void dragFrameTo(XId window, int x, int y);
    // The desktop's area for windows as the manager announces it
    // (_NET_WORKAREA), the whole root without one.
    platform::x11::PixelRect workArea();
    // Whether the manager keeps the window maximised both ways (_NET_WM_STATE).
    bool isMaximised(XId window);
    // Whether the window manager lists the window among its clients.
    bool managerListsClient(XId window);
    // The window's WM_STATE as the manager set it (1 normal, 3 iconic), or 0
    // (withdrawn).
    long wmState(XId window);
    // Where the server's pixels of the window differ from its headless
    // rendering (the content part of it under a manager's title bar).
    int pixelsDifferingFromRendering(platform::Window& window);

    // --- the person at the display (XTest)
    // A point in screen coordinates as the root pixel under it.
    void movePointer(platform::Point screen);
    void pressButton(unsigned button, bool down);
    void click(platform::Point screen, unsigned button = 1);
    // Presses and releases the key of `keysym` (a spare key code takes
    // symbols the keyboard map lacks), with a modifier key held if given.
    void tapKeysym(unsigned long keysym, unsigned long modifierKeysym = 0);
    // Asks for the CLIPBOARD as UTF-8 text from the observer, as another
    // program pastes; runs the loop meanwhile so this program can answer.
    std::optional<std::string> pasteInAnotherProgram();

private:
    // Sends the window manager a request about `window`, as another program
    // does: a client message of `type` with up to five values, to the root.
    void sendToWindowManager(XId window, const char* type, std::initializer_list<long> values);

    std::shared_ptr<platform::x11::X11WindowSystem> m_system;
    x11test::XvfbServer* m_server { nullptr };
    _XDisplay* m_observer { nullptr };
};

// Another program that owns the CLIPBOARD with `text`, on its own thread
// and connection, until it goes.
class ForeignClipboardOwner {
public:
    ForeignClipboardOwner(const std::string& displayName, std::string text);
    ~ForeignClipboardOwner();
    bool isReady() const { return m_ready; }
    int requestsAnswered() const { return m_answered; }

private:
    void serve(std::string displayName);

    std::string m_text;
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_answered { 0 };
    std::thread m_thread;
};

// The same on a server with a window manager.
class ManagedX11Fixture : public X11Fixture {
protected:
    bool wantsWindowManager() const override { return true; }
};
