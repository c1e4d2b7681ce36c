#pragma once

#include "platform/net/HttpResponse.h"

#include <optional>
#include <string>

namespace platform {

// How the media server's answer to a request of a session (a keepalive, a
// long poll) bears on that session.
struct JanusAnswer {
    // The server's error for a session it no longer knows.
    static constexpr int kNoSuchSession = 458;

    struct Failure {
        std::string reason;
        // The server said it no longer knows the session.
        bool endedByServer { false };
    };
    // Nothing while the session holds; otherwise why it is lost: no answer,
    // an HTTP error, an answer that is not the server's JSON, or its
    // refusal (403 for a token it no longer admits, 458 for a session it no
    // longer knows). Asking again would only get the same answer.
    static std::optional<Failure> sessionFailure(const HttpResponse& response);
};

} // namespace platform
