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
    virtual void roomJoinFailed(const std::string& /*reason*/) { }
    virtual void publishFailed(const std::string& /*reason*/) { }
    virtual void participantJoined(const JanusParticipantState&) { }
    virtual void participantChanged(const JanusParticipantState& /*before*/, const JanusParticipantState& /*after*/) { }
    virtual void participantLeft(std::uint64_t /*uid*/) { }
    // A subscription to `uid`'s media is made; the peer has not answered yet,
    // so handlers set now see its first frame.
    virtual void feedSubscribed(std::uint64_t /*uid*/, const std::shared_ptr<WebRtcSubscriber>&) { }
    virtual void feedEnded(std::uint64_t /*uid*/) { }
    // The server went away or ended the session; the room is over.
    virtual void connectionLost(const std::string& /*reason*/) { }
};

} // namespace platform
