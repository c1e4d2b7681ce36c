/*
 * Vets web addresses and starts an opener for them. openURL sends an address to the application's
 * window system only after isOpenableAddress accepts it. spawnOpener runs a named program found on
 * PATH with the address as its sole argument, and reaps it on a detached thread.
 */
#include "platform/ui/Workspace.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/SpawnSignals.h"
#include "platform/ui/Application.h"
#include "platform/ui/WindowSystem.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

Workspace& Workspace::shared()
{
    static Workspace workspace;
    return workspace;
}

bool Workspace::isOpenableAddress(const std::string& url)
{
    if (url.size() > 8192)
        return false;
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t rest;
    if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else
        return false;
    if (url.size() <= rest || url[rest] == '/')
        return false;
    // Bytes of 0x80 and above pass, so UTF-8 text in an address is kept.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

bool Workspace::openURL(const std::string& url)
{
    if (!isOpenableAddress(url)) {
        Log::write("workspace: refused to open an address that is not http or https");
        return false;
    }
    return Application::shared().windowSystem().openURL(url);
}

bool spawnOpener(const std::string& opener, const std::string& url)
{
    std::string program = opener;
    std::string argument = url;
    // argv needs writable char pointers; these copies provide them and live until posix_spawnp
    // returns.
    char* argv[] = { program.data(), argument.data(), nullptr };
    pid_t pid = 0;
    // The opener and the browser it starts take signals as programs do,
    // not blocked as this program's own threads have them.
    SpawnSignals signals;
    int error = posix_spawnp(&pid, program.c_str(), nullptr, signals.attributes(), argv, environ);
    // posix_spawnp returns its error number rather than setting errno.
    if (error != 0) {
        Log::write("workspace: cannot start " + opener + ": " + std::strerror(error));
        return false;
    }
    // The opener returns quickly; reap it so it leaves no zombie behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace platform
