#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Makes the client a single instance per user for launch links: the first
// start listens on a Unix socket in a folder private to the user; a later
// start hands its links to that instance and exits. Only connections from
// the same user are read.
class LinkHandoff {
public:
    enum class Role { Primary, Secondary, Unavailable };
    using LinksHandler = std::function<void(std::vector<std::string> links)>;

    // $XDG_RUNTIME_DIR/lesson-client/links.sock, or a folder under /tmp
    // named after the user id when there is no runtime folder.
    static std::filesystem::path defaultSocketPath();

    explicit LinkHandoff(std::filesystem::path socketPath = defaultSocketPath());
    ~LinkHandoff();
    LinkHandoff(const LinkHandoff&) = delete;
    LinkHandoff& operator=(const LinkHandoff&) = delete;

    // Primary when no instance answers on the socket (a stale socket file
    // is replaced), Secondary when one does, Unavailable when the folder is
    // not ours or the socket cannot be made.
    Role claim();

    // Whether a link can travel to the running instance: not empty, at most
    // kMaxLinkBytes, one line. Others are dropped on the way.
    static bool canHandOver(const std::string& link);

    // Secondary: hands the links to the running instance.
    bool sendLinks(const std::vector<std::string>& links);

    // Primary: receives links on a background thread and hands each batch to
    // `handler` on the main queue.
    void startListening(LinksHandler handler);

    // Limits on what a connection may carry, so a stuck or hostile peer
    // cannot hold the listener or fill memory.
    static constexpr std::size_t kMaxMessageBytes = 64 * 1024;
    static constexpr std::size_t kMaxLinkBytes = 4096;

private:
    void listen();
    void stopListening();

    std::filesystem::path m_socketPath;
    int m_listenFd { -1 };
    int m_wakePipe[2] { -1, -1 };
    std::thread m_thread;
    LinksHandler m_handler;
};

} // namespace platform
