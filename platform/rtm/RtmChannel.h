#pragma once

#include "platform/rtm/RtmTypes.h"

#include <string>

namespace platform {

// A channel made by a messaging client. Completions and events arrive on the
// main thread.
class RtmChannel {
public:
    virtual ~RtmChannel() = default;

    virtual const std::string& channelId() const = 0;
    virtual void join(RtmCompletion completion) = 0;
    virtual void leave(RtmCompletion completion) = 0;
    // Reaches every other member of the channel; the sender gets no echo.
    virtual void sendMessage(const RtmMessage& message, RtmCompletion completion) = 0;
};

} // namespace platform
