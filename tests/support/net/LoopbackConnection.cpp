/*
 * Opens TCP connections to a loopback port from a chosen source address, and sends a bare HTTP
 * POST over one, reading until the server closes it.
 */
#include "tests/support/net/LoopbackConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace testsupport {

int connectFromLoopbackAddress(const std::string& source, int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in remote {};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    // Binding first, with port 0, fixes the source address and lets the kernel choose the source
    // port. Either failure closes the socket and gives -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        ::close(fd);
        return -1;
    }
    timeval bound { 30, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    return fd;
}

std::string postFromLoopbackAddress(const std::string& source, int port, const std::string& path, const std::string& body)
{
    int fd = connectFromLoopbackAddress(source, port);
    if (fd < 0)
        return {};
    // Connection: close makes the server end the connection after its answer, which ends the
    // receive loop. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    std::string request = "POST /api/" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char bytes[4096];
    for (ssize_t read; (read = ::recv(fd, bytes, sizeof(bytes), 0)) > 0;)
        answer.append(bytes, static_cast<std::size_t>(read));
    ::close(fd);
    // Everything after the first blank line is returned as the body; an answer without one gives
    // an empty string.
    auto bodyAt = answer.find("\r\n\r\n");
    return bodyAt == std::string::npos ? std::string() : answer.substr(bodyAt + 4);
}

} // namespace testsupport
