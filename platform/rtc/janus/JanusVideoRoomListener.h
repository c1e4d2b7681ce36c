#pragma once

#include "platform/rtc/janus/JanusParticipantState.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class WebRtcSubscriber;

// What a video room tells its owner, on the main thread. Every call does
// nothing by default.
class JanusVideoRoomListener {
public:
    virtual ~JanusVideoRoomListener() = default;

    virtual void roomJoined() { }
    // The join did not reach the room; `errorCode` is the server's number
    // for the refusal (JanusVideoRoom::kUserIdTaken, ...), 0 when it gave none.
    virtual void roomJoinFailed(const std::string& /*reason*/, int /*errorCode*/) { }
    // The local media could not even be offered (no media framework, ...).
    // A refusal by the server ends the stay instead (connectionLost).
    virtual void publishFailed(const std::string& /*reason*/) { }
    // The server took the local media and its answer was accepted.
    virtual void published() { }
    virtual void participantJoined(const JanusParticipantState&) { }
    virtual void participantChanged(const JanusParticipantState& /*before*/, const JanusParticipantState& /*after*/) { }
    virtual void participantLeft(std::uint64_t /*uid*/) { }
    // A subscription to `uid`'s media is made; the peer has not answered yet,
    // so handlers set now see its first frame.
    virtual void feedSubscribed(std::uint64_t /*uid*/, const std::shared_ptr<WebRtcSubscriber>&) { }
    virtual void feedEnded(std::uint64_t /*uid*/) { }
    // The server went away or ended the session, the room was closed, this
    // user was put out of it, or the server refused the local media: the
    // stay is over.
    virtual void connectionLost(const std::string& /*reason*/) { }
};

} // namespace platform
