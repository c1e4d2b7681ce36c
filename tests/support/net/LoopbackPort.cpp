#include "tests/support/net/LoopbackPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

namespace testsupport {

namespace {

// The lowest port the system picks for outgoing connections.
int firstEphemeralPort()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    if (range >> low && low > 2048)
        return low;
    return 32768;
}

bool nothingListensOn(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Takes the port's lock file for the rest of this process (the lock goes
// with the process, however it ends); false when another process holds it.
bool lockForThisProcess(int port)
{
    static const auto folder = std::filesystem::temp_directory_path() / "loopback-test-ports";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::filesystem::permissions(folder, std::filesystem::perms::all, ignored);
    auto path = folder / (std::to_string(port) + ".lock");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: it is the reservation
}

} // namespace

int freeLoopbackPort()
{
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const int top = firstEphemeralPort();
    const int bottom = std::max(10000, top - 12000);
    if (bottom >= top)
        return 0;
    static std::mt19937 random { std::random_device {}() };
    std::uniform_int_distribution<int> pick(bottom, top - 1);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = pick(random);
        // Within this process the lock file is held already, so a port handed
        // out before fails the lock too (flock is per open file).
        if (lockForThisProcess(port) && nothingListensOn(port))
            return port;
    }
    return 0;
}

} // namespace testsupport
