/*
 * Tells whether a TCP listener answers at a host and port. It resolves every address for them,
 * tries a non-blocking connect to each in turn, and stops at the first that succeeds; a failed
 * lookup counts as no answer.
 */
#include "tools/lesson-run/PortProbe.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lessonrun {

namespace {

bool connects(const addrinfo& address)
{
    int socket = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (socket < 0)
        return false;
    bool connected = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting { socket, POLLOUT, 0 };
        int error = 0;
        socklen_t length = sizeof error;
        // A connect still in progress counts only if the socket turns writable within 200 ms and
        // SO_ERROR then reports no error. A timeout, a refusal or a failed poll leaves it false.
        connected = ::poll(&waiting, 1, 200) == 1 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(socket);
    return connected;
}

} // namespace

bool acceptsConnections(const std::string& host, int port)
{
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    // Frees the lookup's list on both returns below.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    for (const addrinfo* address = found; address; address = address->ai_next)
        if (connects(*address))
            return true;
    return false;
}

} // namespace lessonrun
