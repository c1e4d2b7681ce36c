#pragma once

#include "platform/rtm/RtmTypes.h"

namespace platform {

class RtmChannel;

// Events of one messaging channel; each does nothing by default.
class RtmChannelDelegate {
public:
    virtual ~RtmChannelDelegate() = default;

    // `member` is the sender as the service authenticated it.
    virtual void messageReceived(RtmChannel&, const RtmMessage&, const RtmMember& /*member*/) { }
    virtual void memberJoined(RtmChannel&, const RtmMember&) { }
    virtual void memberLeft(RtmChannel&, const RtmMember&) { }
};

} // namespace platform
