#pragma once

#include "platform/rtm/RtmChannel.h"
#include "platform/rtm/RtmChannelDelegate.h"
#include "platform/rtm/RtmClientDelegate.h"
#include "platform/rtm/RtmTypes.h"

#include <memory>
#include <string>

namespace platform {

// A client of the messaging service: one log-in, its channels and its peer
// messages. Made through the current backend (RtmBackend); completions and
// events arrive on the main thread, and delegates are held weakly.
class RtmClient {
public:
    // A new client of the application `appId` on the current backend.
    static std::shared_ptr<RtmClient> create(const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate);

    virtual ~RtmClient() = default;

    virtual const std::string& appId() const = 0;
    virtual void login(const std::string& token, const std::string& userId, RtmCompletion completion) = 0;
    virtual void logout(RtmCompletion completion) = 0;
    // The channel object for `channelId`; the client keeps it until destroyChannel().
    virtual std::shared_ptr<RtmChannel> createChannel(
        const std::string& channelId, std::weak_ptr<RtmChannelDelegate> delegate)
        = 0;
    // Releases the channel object; a channel still joined is left first.
    virtual void destroyChannel(const std::string& channelId) = 0;
    virtual void sendMessageToPeer(const RtmMessage& message, const std::string& peerId,
        const RtmSendMessageOptions& options, RtmCompletion completion)
        = 0;
};

} // namespace platform
