#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {

// A TCP socket bound to a free loopback port for as long as it lives, so no
// other test running at the same time can take the port.
class LoopbackPort {
public:
    LoopbackPort()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot hold a loopback port");
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackPort()
    {
        if (m_socket >= 0)
            ::close(m_socket);
    }
    LoopbackPort(const LoopbackPort&) = delete;
    LoopbackPort& operator=(const LoopbackPort&) = delete;

    int port() const { return m_port; }
    std::string url(const std::string& path = "api/") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
    }

protected:
    int socket() const { return m_socket; }

private:
    int m_socket { -1 };
    int m_port { 0 };
};

// A loopback port that takes connections (the kernel completes them into the
// listen queue) but never reads a request or answers one: a server that hangs.
class SilentServer : public LoopbackPort {
public:
    SilentServer()
    {
        if (::listen(socket(), 64) != 0)
            throw std::runtime_error("cannot open a silent loopback port");
    }
};

// A loopback port where nothing listens: connecting is refused at once. The
// socket stays bound, without listening, while the object lives.
class RefusingPort : public LoopbackPort { };

} // namespace testsupport
