/*
 * Starts a private Xvfb as a child process and learns its display name from the number Xvfb writes
 * to a pipe. It can also start openbox on that display and wait until the manager truly maps
 * windows. The three shared servers live in one static struct, and each is started lazily on first
 * request. Each start is tried only once, so a failure and its reason are kept and handed to every
 * later caller.
 */
#include "tests/support/display/XvfbServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace x11test {

namespace {

// Starts a quiet child (its chatter is not the tests' output) with this
// process's environment, less its display, and `extraEnvironment`.
bool spawn(testsupport::ChildProcess& child, std::vector<std::string> arguments,
    const std::vector<std::string>& extraEnvironment)
{
    // The extra entries come first, followed by the inherited environment without its display
    // entry, so the child sees only the display it is given.
    testsupport::ChildProcess::Setup setup;
    setup.arguments = std::move(arguments);
    setup.environment = extraEnvironment;
    for (auto& entry : testsupport::environmentWithout({ "DISPLAY=" }))
        setup.environment->push_back(std::move(entry));
    return child.start(setup);
}

bool managerRuns(Display* display)
{
    // The manager counts as running once the root window's supporting-window-manager property
    // holds exactly one item; at most one long is read and the property is left in place.
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
        &count, &after, &data);
    bool runs = data && count == 1;
    if (data)
        XFree(data);
    return runs;
}

} // namespace

std::unique_ptr<XvfbServer> XvfbServer::start(bool withWindowManager, std::string& whyNot, bool sharedMemory)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        whyNot = "no pipe for Xvfb's display number";
        return nullptr;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    // Xvfb picks a free display number itself and writes it to the pipe.
    std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
        std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten", "tcp", "-noreset" };
    // "-extension MIT-SHM" turns the shared-memory extension off.
    if (!sharedMemory) {
        arguments.push_back("-extension");
        arguments.push_back("MIT-SHM");
    }
    bool started = spawn(server->m_server, std::move(arguments), {});
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        whyNot = "Xvfb is not installed or cannot be started";
        return nullptr;
    }
    std::string number;
    // Polling 100 ms at a time keeps the 20 s deadline checked even when nothing arrives.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd { fds[0], POLLIN, 0 };
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[16];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        // End of file or a read error means Xvfb has closed the pipe or exited, so waiting stops
        // early.
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    // Digits without a newline count as failure, the same as no answer at all.
    if (number.find('\n') == std::string::npos) {
        whyNot = "Xvfb started but never named its display";
        return nullptr;
    }
    // For example "1\n" becomes ":1".
    number.erase(number.find('\n'));
    server->m_display = ":" + number;
    // If the window manager fails, the whole start fails, and the server object is dropped with
    // the null return.
    if (withWindowManager && !server->startWindowManager()) {
        whyNot = "the window manager (openbox) is not installed or did not start";
        return nullptr;
    }
    return server;
}

bool XvfbServer::startWindowManager()
{
    // The display reaches openbox only through the extra environment, since spawn strips the
    // inherited one.
    if (!spawn(m_manager, { "openbox", "--sm-disable" }, { "DISPLAY=" + m_display }))
        return false;
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display)
        return false;
    bool runs = false;
    // This one 10 s deadline covers both the wait for the property and the probe loop below.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(runs = managerRuns(display)) && std::chrono::steady_clock::now() < deadline) {
        // If openbox has exited, it will never set the property, so there is no point waiting out
        // the deadline.
        if (m_manager.hasEnded())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The manager names itself before it handles map requests: only a
    // window it actually maps shows that it is ready.
    bool ready = false;
    while (runs && !ready && std::chrono::steady_clock::now() < deadline) {
        ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display, probe);
        XSync(display, False);
        // Each probe gets up to 30 checks 10 ms apart, about 300 ms, before a fresh probe window
        // is tried.
        for (int i = 0; i < 30 && !ready; ++i) {
            XWindowAttributes attributes {};
            XGetWindowAttributes(display, probe, &attributes);
            ready = attributes.map_state == IsViewable;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Destroying and syncing each probe keeps stray windows out of the display the tests use.
        XDestroyWindow(display, probe);
        XSync(display, False);
    }
    runs = runs && ready;
    XCloseDisplay(display);
    // Stopping a manager that never became ready makes hasWindowManager report false.
    if (!runs)
        m_manager.stop();
    return runs;
}

namespace {

// Each Tried flag is set before its start, so a server that failed is never started again; its
// reason stays for later callers.
struct Servers {
    bool bareTried { false };
    bool managedTried { false };
    bool unsharedTried { false };
    std::unique_ptr<XvfbServer> bare;
    std::unique_ptr<XvfbServer> managed;
    std::unique_ptr<XvfbServer> unshared;
    std::string bareWhyNot;
    std::string managedWhyNot;
    std::string unsharedWhyNot;
};

Servers& servers()
{
    // Stopped when the test program exits.
    static Servers shared;
    return shared;
}

} // namespace

XvfbServer* bareServer(std::string& whyNot)
{
    auto& all = servers();
    if (!all.bareTried) {
        all.bareTried = true;
        all.bare = XvfbServer::start(false, all.bareWhyNot);
    }
    // After a successful start the stored reason is left as constructed, and the caller's string
    // gets a copy of it.
    whyNot = all.bareWhyNot;
    return all.bare.get();
}

XvfbServer* managedServer(std::string& whyNot)
{
    auto& all = servers();
    if (!all.managedTried) {
        all.managedTried = true;
        all.managed = XvfbServer::start(true, all.managedWhyNot);
    }
    whyNot = all.managedWhyNot;
    return all.managed.get();
}

XvfbServer* unsharedServer(std::string& whyNot)
{
    auto& all = servers();
    if (!all.unsharedTried) {
        all.unsharedTried = true;
        all.unshared = XvfbServer::start(false, all.unsharedWhyNot, false);
    }
    whyNot = all.unsharedWhyNot;
    return all.unshared.get();
}

} // namespace x11test
