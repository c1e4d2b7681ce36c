#include "tests/platform/rtm_mqtt/TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace mqtttest {

TcpRelay::TcpRelay(std::string targetHost, int targetPort)
    : m_targetHost(std::move(targetHost))
    , m_targetPort(targetPort)
{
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
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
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
    m_cut = true;
    (void)!::write(m_wake[1], "x", 1);
}

void TcpRelay::restore() { m_cut = false; }

void TcpRelay::run()
{
    // Pairs of (client, server) sockets.
    std::vector<std::pair<int, int>> links;
    auto closeAll = [&] {
        for (auto [client, server] : links) {
            ::close(client);
            ::close(server);
        }
        links.clear();
    };
    while (!m_stop) {
        std::vector<pollfd> polled { { m_listener, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
        for (auto [client, server] : links) {
            polled.push_back({ client, POLLIN, 0 });
            polled.push_back({ server, POLLIN, 0 });
        }
        if (::poll(polled.data(), polled.size(), 200) < 0)
            continue;
        if (polled[1].revents & POLLIN) {
            char drained[16];
            (void)!::read(m_wake[0], drained, sizeof drained);
        }
        if (m_cut) {
            closeAll();
        }
        if (polled[0].revents & POLLIN) {
            int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && m_cut) {
                ::close(client);
            } else if (client >= 0) {
                int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in target {};
                target.sin_family = AF_INET;
                target.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
                ::inet_pton(AF_INET, m_targetHost.c_str(), &target.sin_addr);
                if (::connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
                    links.emplace_back(client, server);
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
            continue;
        }
        // Bytes one way or the other; a closed end closes the pair.
        for (std::size_t i = 2; i + 1 < polled.size() && !m_cut; i += 2) {
            for (int side = 0; side < 2; ++side) {
                if (!(polled[i + side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto& link = links[(i - 2) / 2];
                int from = side == 0 ? link.first : link.second;
                int to = side == 0 ? link.second : link.first;
                char buffer[16384];
                ssize_t got = ::read(from, buffer, sizeof buffer);
                if (got <= 0 || ::send(to, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) {
                    ::shutdown(link.first, SHUT_RDWR);
                    ::shutdown(link.second, SHUT_RDWR);
                }
            }
        }
        // Pairs shut down above are closed once both ends said so.
        std::erase_if(links, [](const std::pair<int, int>& link) {
            char probe;
            bool gone = ::recv(link.first, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0
                || ::recv(link.second, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
            if (gone) {
                ::close(link.first);
                ::close(link.second);
            }
            return gone;
        });
    }
    closeAll();
}

} // namespace mqtttest
