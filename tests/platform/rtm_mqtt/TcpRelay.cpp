/*
 * Listens on a kernel-chosen loopback port. On one background thread, it pairs each accepted
 * client with a fresh connection to the target and copies bytes both ways in a poll loop. The
 * public calls only flip atomic flags and write a byte to a self-pipe, so the poll wakes at once
 * rather than after up to 200 ms. The thread rereads the flags on every pass. Bytes arriving in a
 * held direction queue per link and are flushed in order once released; the destructor stops,
 * wakes and joins the thread before closing the listener and the pipe.
 */
#include "tests/platform/rtm_mqtt/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace mqtttest {

TcpRelay::TcpRelay(std::string targetHost, int targetPort)
    : m_targetHost(std::move(targetHost))
    , m_targetPort(targetPort)
{
    // Binding with port 0 lets the kernel pick a free port, which getsockname reads back. If any
    // step fails, m_port stays 0.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_listener, 8) == 0
        && ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    if (::pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    // The thread starts last, after every member it reads has been set.
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The stop flag is set before the wake byte, so the woken loop sees it and exits. join() comes
    // before closing the descriptors the thread polls.
    m_stop = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    for (int fd : { m_listener, m_wake[0], m_wake[1] })
        if (fd >= 0)
            ::close(fd);
}

void TcpRelay::cut()
{
    // Links already dropped are not brought back by restore(), which only lets new connections in
    // again.
    m_cut = true;
    (void)!::write(m_wake[1], "x", 1);
}

void TcpRelay::restore() { m_cut = false; }

void TcpRelay::holdReplies() { m_holdReplies = true; }

void TcpRelay::releaseReplies()
{
    m_holdReplies = false;
    (void)!::write(m_wake[1], "x", 1);
}

void TcpRelay::holdRequests() { m_holdRequests = true; }

void TcpRelay::releaseRequests()
{
    m_holdRequests = false;
    (void)!::write(m_wake[1], "x", 1);
}

void TcpRelay::run()
{
    // One relayed connection; index 0 is the client-to-server direction and index 1 the
    // server-to-client direction.
    struct Link {
        int client;
        int server;
        // What each side sent while it was held (0: the client's requests,
        // 1: the server's replies).
        std::string held[2];
        // Whether each side has ended what it sends (0: the client, 1: the server).
        bool ended[2] { false, false };
        // Set on a read error or a short send; the link is closed at the end of the pass.
        bool broken { false };
    };
    std::vector<Link> links;
    auto closeAll = [&] {
        for (const auto& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
        links.clear();
    };
    while (!m_stop) {
        // Rebuilt every pass: entry 0 is the listener and entry 1 the pipe, then two entries per
        // link in links order (client, then server). The (i - 2) / 2 arithmetic below relies on
        // this order. An ended side stays in the list with no events, which keeps the pairs
        // aligned.
        std::vector<pollfd> polled { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        for (const auto& link : links) {
            polled.push_back({ link.client, static_cast<short>(link.ended[0] ? 0 : POLLIN), 0 });
            polled.push_back({ link.server, static_cast<short>(link.ended[1] ? 0 : POLLIN), 0 });
        }
        // The 200 ms timeout makes m_stop get checked even without a wake byte. A failed poll, for
        // example one interrupted by a signal, just starts the pass again.
        if (::poll(polled.data(), polled.size(), 200) < 0)
            continue;
        if (polled[1].revents & POLLIN) {
            char drained[16];
            (void)!::read(m_wake[0], drained, sizeof drained);
        }
        // This empties links while `polled` still lists the old descriptors, which is why the
        // relay loop below also stops on m_cut.
        if (m_cut) {
            closeAll();
        }
        // Flushes queued bytes for each direction no longer held. An end that arrived while held
        // is passed on only now, after its bytes.
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? m_holdRequests.load() : m_holdReplies.load())
                continue;
            for (auto& link : links) {
                if (link.held[side].empty())
                    continue;
                int to = side == 0 ? link.server : link.client;
                (void)!::send(to, link.held[side].data(), link.held[side].size(), MSG_NOSIGNAL);
                link.held[side].clear();
                if (link.ended[side])
                    ::shutdown(to, SHUT_WR);
            }
        }
        if (polled[0].revents & POLLIN) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            // While cut, new clients are accepted and closed at once, so they see the connection
            // drop rather than hang.
            if (client >= 0 && m_cut) {
                ::close(client);
            } else if (client >= 0) {
                int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in target {};
                target.sin_family = AF_INET;
                target.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
                ::inet_pton(AF_INET, m_targetHost.c_str(), &target.sin_addr);
                // A blocking connect on the relay thread; if the target refuses, the client is
                // closed as well.
                if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                    links.push_back({ client, server, {} });
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            // Skips relaying and pruning for this pass. poll is level-triggered, so data waiting
            // on other links is reported again on the next pass.
            continue;
        }
        // Bytes one way or the other. An end that one side closes is passed
        // on to the other as the end of what it gets, so that what the other
        // still sends is read, not met with a reset that would throw away
        // what this side sent last.
        for (std::size_t i = 2; i + 1 < polled.size() && !m_cut; i += 2) {
            auto& link = links[(i - 2) / 2];
            for (int side = 0; side < 2 && !link.broken; ++side) {
                // POLLHUP and POLLERR are included so that a closed or failed socket is still
                // read, which returns 0 or -1.
                if (link.ended[side] || !(polled[i + side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                int from = side == 0 ? link.client : link.server;
                int to = side == 0 ? link.server : link.client;
                char buffer[16384];
                ssize_t got = ::read(from, buffer, sizeof buffer);
                bool holding = side == 0 ? m_holdRequests.load() : m_holdReplies.load();
                // A read of 0 is the sender's end. If bytes are still queued for this direction,
                // the shutdown waits for the flush above.
                if (got == 0) {
                    link.ended[side] = true;
                    if (!link.held[side].empty())
                        continue;
                    ::shutdown(to, SHUT_WR);
                } else if (got > 0 && (holding || !link.held[side].empty())) {
                    link.held[side].append(buffer, static_cast<std::size_t>(got));
                } else if (got < 0 || ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) {
                    link.broken = true;
                }
            }
        }
        std::erase_if(links, [](const Link& link) {
            // A link goes when it is broken, or when both sides have ended with nothing left
            // queued.
            bool gone = link.broken || (link.ended[0] && link.ended[1] && link.held[0].empty() && link.held[1].empty());
            if (gone) {
                ::close(link.client);
                ::close(link.server);
            }
            return gone;
        });
    }
    closeAll();
}

} // namespace mqtttest
