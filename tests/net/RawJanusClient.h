#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <string>

namespace nettest {

// A bare client of the media server's HTTP API that sends whatever a test
// tells it to, as a participant running his own program would: one session
// with one video-room handle, each request carrying `token`.
class RawJanusClient {
public:
    using Json = platform::Json;

    RawJanusClient(std::string url, std::string token);
    ~RawJanusClient();
    RawJanusClient(const RawJanusClient&) = delete;
    RawJanusClient& operator=(const RawJanusClient&) = delete;

    // Opens the session and the handle (or the session alone); false (with
    // error() set) when refused.
    enum class Attach { Handle, Nothing };
    bool start(Attach attach = Attach::Handle);
    // A request to the video-room plugin; its answer, from the reply or, for
    // a request answered later, from the event carrying its transaction
    // (waited for, bounded). A refusal reads {"error_code": N, "error": ...}.
    Json request(Json body);
    // The same with an SDP offer or answer ("jsep") beside the body.
    Json request(Json body, Json jsep);
    // Attaches `count` more handles to the session; how many the server gave.
    int attachMore(int count);
    // Whether the server still holds the session (a keep-alive is answered).
    bool sessionAlive();
    // The requests from now on carry `token`, as after a renewal.
    void setToken(std::string token) { m_token = std::move(token); }
    std::uint64_t session() const { return m_session; }
    const std::string& error() const { return m_error; }

private:
    Json post(const std::string& path, Json message);

    std::string m_url;
    std::string m_token;
    std::uint64_t m_session { 0 };
    std::uint64_t m_handle { 0 };
    std::string m_error;
    int m_transactions { 0 };
};

} // namespace nettest
