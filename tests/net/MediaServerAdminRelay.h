#pragma once

#include "tools/lesson-service/HttpServer.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nettest {

// Stands between the lesson service and the media server's admin API and
// passes every call on, so that a test can act at a moment the service does
// not show from outside: once the server has made a room, the relay calls
// `roomMade` before the answer goes back to the service; and a call the test
// names is held before it is passed on, until the test lets it go.
class MediaServerAdminRelay {
public:
    // `adminUrl`: the media server's, "http://127.0.0.1:<port>/admin".
    explicit MediaServerAdminRelay(std::string adminUrl);
    ~MediaServerAdminRelay();
    MediaServerAdminRelay(const MediaServerAdminRelay&) = delete;
    MediaServerAdminRelay& operator=(const MediaServerAdminRelay&) = delete;

    // The address to give the service in its place; empty when the relay
    // could not listen.
    std::string url() const;
    // Called once, on the relay's thread, for the next room the server makes.
    void onNextRoomMade(std::function<void()> roomMade);
    // Holds the next call of `kind` (its "janus": "add_token") before
    // passing it on, until release().
    void holdNext(std::string kind);
    // Whether the call is held (the bound only keeps a broken test from hanging).
    bool waitUntilHolding();
    // Passes the held call on, and holds none from now on.
    void release();

private:
    lessonservice::HttpServer::Response relay(const lessonservice::HttpServer::Request& request);

    std::string m_server; // "http://127.0.0.1:<port>"
    std::string m_adminPath; // "/admin"
    std::unique_ptr<lessonservice::HttpServer> m_http;
    int m_port { 0 };
    std::mutex m_mutex;
    std::condition_variable m_holdChanged;
    std::function<void()> m_roomMade;
    std::string m_kindToHold;
    bool m_holding { false };
    bool m_released { false };
};

} // namespace nettest
