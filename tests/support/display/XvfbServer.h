#pragma once

#include "tests/support/process/ChildProcess.h"

#include <memory>
#include <string>

namespace x11test {

// A private X server for the tests: Xvfb on a display number it picks
// itself, optionally with a window manager, stopped when the object goes.
class XvfbServer {
public:
    // Null, with the reason in `whyNot`, when Xvfb cannot start. Without
    // `sharedMemory` the server lacks the extension that shares images, as a
    // server on another machine does.
    static std::unique_ptr<XvfbServer> start(bool withWindowManager, std::string& whyNot, bool sharedMemory = true);
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N"
    const std::string& displayName() const { return m_display; }
    bool hasWindowManager() const { return m_manager.isRunning(); }
    // The window manager's process, to sample what it costs.
    int managerPid() const { return m_manager.pid(); }
    // The server's process, to sample what drawing costs it.
    int serverPid() const { return m_server.pid(); }

    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 1024;

private:
    XvfbServer() = default;
    bool startWindowManager();

    // The manager goes before the server it runs on.
    testsupport::ChildProcess m_server;
    testsupport::ChildProcess m_manager;
    std::string m_display;
};

// The shared servers of this test program, started on first use: one bare,
// one with a window manager (null where the manager is not installed), and
// one bare that shares no memory with its clients.
XvfbServer* bareServer(std::string& whyNot);
XvfbServer* managedServer(std::string& whyNot);
XvfbServer* unsharedServer(std::string& whyNot);

} // namespace x11test
