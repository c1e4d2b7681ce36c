#pragma once

#include "platform/rtm/RtmClient.h"

// A messaging client for a lesson whose broker this program cannot reach
// because the broker's back end does not load: every request fails, on the
// main thread like any answer, so the lesson's roads report the failure.
class UnreachableMessagingClient final : public platform::RtmClient {
public:
    explicit UnreachableMessagingClient(std::string appId)
        : m_appId(std::move(appId))
    {
    }

    const std::string& appId() const override { return m_appId; }
    void login(const std::string& token, const std::string& userId, platform::RtmCompletion completion) override;
    void logout(platform::RtmCompletion completion) override;
    std::shared_ptr<platform::RtmChannel> createChannel(
        const std::string& channelId, std::weak_ptr<platform::RtmChannelDelegate> delegate) override;
    void destroyChannel(const std::string& channelId) override;
    void sendMessageToPeer(const platform::RtmMessage& message, const std::string& peerId,
        const platform::RtmSendMessageOptions& options, platform::RtmCompletion completion) override;

private:
    std::string m_appId;
};
