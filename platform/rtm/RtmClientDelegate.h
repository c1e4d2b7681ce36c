#pragma once

#include "platform/rtm/RtmTypes.h"

#include <string>

namespace platform {

class RtmClient;

// Events of a messaging client. Every operation does nothing by default, so
// a delegate implements only what it cares about.
class RtmClientDelegate {
public:
    virtual ~RtmClientDelegate() = default;

    virtual void connectionStateChanged(RtmClient&, RtmConnectionState, RtmConnectionChangeReason) { }
    // `peerId` is the sender as the service authenticated it.
    virtual void messageReceivedFromPeer(RtmClient&, const RtmMessage&, const std::string& /*peerId*/) { }
};

} // namespace platform
