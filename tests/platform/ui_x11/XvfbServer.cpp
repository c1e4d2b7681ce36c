/*
 * Starts and stops the X servers the window tests run against: an Xvfb of a fixed size and, on
 * request, an openbox manager on the same display. start spawns Xvfb, learns its display number
 * through a pipe and, if asked, starts the manager, waiting until it actually maps windows; any
 * failure returns null with a reason in whyNot. Each kind of server is started at most once per
 * program and kept in a function-local static, whose destruction stops the manager and then Xvfb.
 */
#include "XvfbServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace x11test {

namespace {

// args is taken by value so data() yields writable char* for argv. The child's environment lists
// extraEnvironment first, then every inherited entry except DISPLAY=, so a DISPLAY from
// extraEnvironment is the only one the child sees. Returns the child's pid, or -1 when
// posix_spawnp fails, for example when the program is not on PATH.
int spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "DISPLAY=", 8) != 0)
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet children: their chatter is not the tests' output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Sends SIGTERM, polls for exit up to 200 × 10 ms = 2 s, then kills and reaps; a pid of zero or
// less is ignored, which covers failed spawns and pids already cleared.
void stop(int pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// Reads one item of _NET_SUPPORTING_WM_CHECK from the root window; an EWMH manager sets it, so
// exactly one item counts as a running manager.
bool managerRuns(Display* display)
{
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

std::unique_ptr<XvfbServer> XvfbServer::start(bool withWindowManager, std::string& whyNot)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        whyNot = "no pipe for Xvfb's display number";
        return nullptr;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    std::unique_ptr<XvfbServer> server(new XvfbServer);
    // Xvfb picks a free display number itself and writes it to the pipe.
    server->m_serverPid = spawn({ "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                    std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-nolisten",
                                    "tcp", "-noreset" },
        {});
    ::close(fds[1]);
    if (server->m_serverPid <= 0) {
        ::close(fds[0]);
        whyNot = "Xvfb is not installed or cannot be started";
        return nullptr;
    }
    // The parent's write end is already closed, so if Xvfb exits or closes its copy, read returns
    // 0 and the loop stops.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Reads until a newline, polling every 100 ms up to 20 s; for example "1\n" yields the display
    // ":1".
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd fd { fds[0], POLLIN, 0 };
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[16];
        ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        whyNot = "Xvfb started but never named its display";
        return nullptr;
    }
    number.erase(number.find('\n'));
    server->m_display = ":" + number;
    // Returning null here destroys server, whose destructor stops the Xvfb already running.
    if (withWindowManager && !server->startWindowManager()) {
        whyNot = "the window manager (openbox) is not installed or did not start";
        return nullptr;
    }
    return server;
}

bool XvfbServer::startWindowManager()
{
    m_managerPid = spawn({ "openbox", "--sm-disable" }, { "DISPLAY=" + m_display });
    if (m_managerPid <= 0)
        return false;
    Display* display = XOpenDisplay(m_display.c_str());
    if (!display)
        return false;
    bool runs = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 s for the check property, stopping early and clearing the pid once openbox
    // has exited and been reaped.
    while (!(runs = managerRuns(display)) && std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(m_managerPid, nullptr, WNOHANG) == m_managerPid) {
            m_managerPid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The manager names itself before it handles map requests: only a
    // window it actually maps shows that it is ready.
    bool ready = false;
    // Under a manager, mapping a top-level window is redirected to it, so the probe becomes
    // viewable only once openbox handles requests; each probe gets 30 × 10 ms, and this loop
    // shares the 10 s deadline above.
    while (runs && !ready && std::chrono::steady_clock::now() < deadline) {
        ::Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(display, probe);
        XSync(display, False);
        for (int i = 0; i < 30 && !ready; ++i) {
            XWindowAttributes attributes {};
            XGetWindowAttributes(display, probe, &attributes);
            ready = attributes.map_state == IsViewable;
            if (!ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDestroyWindow(display, probe);
        XSync(display, False);
    }
    runs = runs && ready;
    XCloseDisplay(display);
    // A manager that never became ready is stopped and its pid cleared, so the destructor does not
    // stop it a second time.
    if (!runs) {
        stop(m_managerPid);
        m_managerPid = -1;
    }
    return runs;
}

XvfbServer::~XvfbServer()
{
    stop(m_managerPid);
    stop(m_serverPid);
}

namespace {

// The tried flags make a failed start final: later callers get the same null pointer and reason
// without spawning again.
struct Servers {
    bool bareTried { false };
    bool managedTried { false };
    std::unique_ptr<XvfbServer> bare;
    std::unique_ptr<XvfbServer> managed;
    std::string bareWhyNot;
    std::string managedWhyNot;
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

} // namespace x11test
