/*
 * Scripts one remote user for tests. create() builds the participant and a client on the shared
 * simulated service that reports to it. The action methods forward to that client or its single
 * channel, and each passes a completion that records the result code. The delegate overrides
 * append everything that reaches the participant to its lists. All answers arrive after the
 * service's delivery delay, so a test has to run the main loop before it reads them.
 */
#include "platform/rtm/SimulatedMessagingParticipant.h"

#include "platform/rtm/SimulatedMessagingService.h"

namespace platform {

std::shared_ptr<SimulatedMessagingParticipant> SimulatedMessagingParticipant::create(
    std::string appId, std::string userId)
{
    auto participant = std::make_shared<SimulatedMessagingParticipant>(std::move(appId), std::move(userId));
    // The client is made only after make_shared, because a weak_ptr to the participant needs an
    // owning shared_ptr to exist first.
    participant->m_client = SimulatedMessagingService::shared()->createClient(
        participant->m_appId, std::weak_ptr<RtmClientDelegate>(participant));
    return participant;
}

SimulatedMessagingParticipant::SimulatedMessagingParticipant(std::string appId, std::string userId)
    : m_appId(std::move(appId))
    , m_userId(std::move(userId))
{
}

RtmCompletion SimulatedMessagingParticipant::recordResult()
{
    // The completion holds the participant weakly, so a result that arrives after the participant
    // is gone is dropped.
    return [weak = weak_from_this()](int code) {
        if (auto self = weak.lock())
            self->m_lastResult = code;
    };
}

void SimulatedMessagingParticipant::login(const std::string& token) { m_client->login(token, m_userId, recordResult()); }

void SimulatedMessagingParticipant::logout() { m_client->logout(recordResult()); }

void SimulatedMessagingParticipant::joinChannel(const std::string& channelId)
{
    // Only one channel is kept. Joining another channel first destroys the current one, which
    // leaves it if it is still joined.
    if (m_channel)
        m_client->destroyChannel(m_channel->channelId());
    m_channel = m_client->createChannel(channelId, std::weak_ptr<RtmChannelDelegate>(shared_from_this()));
    // If no channel was created, no join is attempted and lastResult stays unchanged.
    if (m_channel)
        m_channel->join(recordResult());
}

void SimulatedMessagingParticipant::leaveChannel()
{
    if (m_channel)
        m_channel->leave(recordResult());
}

void SimulatedMessagingParticipant::sendToChannel(const std::string& text)
{
    if (m_channel)
        m_channel->sendMessage(RtmMessage { text }, recordResult());
}

void SimulatedMessagingParticipant::sendToPeer(const std::string& peerId, const std::string& text)
{
    m_client->sendMessageToPeer(RtmMessage { text }, peerId, RtmSendMessageOptions {}, recordResult());
}

void SimulatedMessagingParticipant::connectionStateChanged(RtmClient&, RtmConnectionState state, RtmConnectionChangeReason)
{
    m_states.push_back(state);
}

void SimulatedMessagingParticipant::messageReceivedFromPeer(
    RtmClient&, const RtmMessage& message, const std::string& peerId)
{
    // An empty channel id marks the entry as a peer message.
    m_received.push_back({ peerId, {}, message.text });
}

void SimulatedMessagingParticipant::messageReceived(RtmChannel&, const RtmMessage& message, const RtmMember& member)
{
    m_received.push_back({ member.userId, member.channelId, message.text });
}

void SimulatedMessagingParticipant::memberJoined(RtmChannel&, const RtmMember& member) { m_joined.push_back(member); }

void SimulatedMessagingParticipant::memberLeft(RtmChannel&, const RtmMember& member) { m_left.push_back(member); }

} // namespace platform
