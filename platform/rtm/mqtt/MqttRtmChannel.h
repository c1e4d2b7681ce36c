#pragma once

#include "platform/rtm/RtmChannel.h"
#include "platform/rtm/RtmChannelDelegate.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace platform {

class MqttRtmClient;

// A channel object of a networked messaging client. It keeps the channel's
// state and who is in it; the client applies the rules.
class MqttRtmChannel final : public RtmChannel, public std::enable_shared_from_this<MqttRtmChannel> {
public:
    enum class State { Out, Joining, Joined };

    MqttRtmChannel(std::weak_ptr<MqttRtmClient> client, std::string channelId, std::weak_ptr<RtmChannelDelegate> delegate);
    ~MqttRtmChannel() override;

    const std::string& channelId() const override { return m_channelId; }
    void join(RtmCompletion completion) override;
    void leave(RtmCompletion completion) override;
    void sendMessage(const RtmMessage& message, RtmCompletion completion) override;

    // --- state kept for the client
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    // Other members by user id, with the session that joined.
    std::map<std::string, std::string>& members() { return m_members; }
    // The completion of a join waiting for the broker.
    RtmCompletion takeJoinCompletion() { return std::exchange(m_joinCompletion, {}); }
    void setJoinCompletion(RtmCompletion completion) { m_joinCompletion = std::move(completion); }
    std::shared_ptr<RtmChannelDelegate> delegate() const { return m_delegate.lock(); }

private:
    std::weak_ptr<MqttRtmClient> m_client;
    std::string m_channelId;
    std::weak_ptr<RtmChannelDelegate> m_delegate;
    State m_state { State::Out };
    std::map<std::string, std::string> m_members;
    RtmCompletion m_joinCompletion;
};

} // namespace platform
