#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mqtttest {

// A loopback TCP relay in front of a server, so that a test can cut one
// client off the network while the server and everyone else stay up.
class TcpRelay {
public:
    TcpRelay(std::string targetHost, int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int port() const { return m_port; }
    // Drops every relayed connection and refuses new ones until restored.
    void cut();
    void restore();
    // Keeps what the server sends from the clients (its acknowledgements
    // among it) until released; what the clients send still goes through.
    void holdReplies();
    void releaseReplies();
    // The other way: keeps what the clients send from the server until
    // released, as a slow link would; what the server sends still goes through.
    void holdRequests();
    void releaseRequests();

private:
    void run();

    std::string m_targetHost;
    int m_targetPort;
    int m_listener { -1 };
    int m_port { 0 };
    int m_wake[2] { -1, -1 };
    std::atomic<bool> m_cut { false };
    std::atomic<bool> m_holdReplies { false };
    std::atomic<bool> m_holdRequests { false };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

} // namespace mqtttest
