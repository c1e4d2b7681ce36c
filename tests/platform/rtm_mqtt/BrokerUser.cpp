/*
 * Wraps one messaging client and at most one channel for a test, and records every completion code
 * and callback in public vectors in the order they came. create makes the shared owner first so
 * the client and channel can be handed weak delegate pointers to the user. Each operation gets a
 * completion from record() that holds only a weak pointer, so codes that arrive after the user is
 * gone are ignored. Channel callbacks fill both the structured vectors and channelEvents.
 */
#include "tests/platform/rtm_mqtt/BrokerUser.h"

namespace mqtttest {

using namespace platform;

std::shared_ptr<BrokerUser> BrokerUser::create(std::string appId, std::string userId)
{
    // Plain new because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<BrokerUser> user(new BrokerUser(std::move(appId), std::move(userId)));
    // The client is created only once the shared pointer owns the user, since a weak pointer taken
    // from the user before that would be empty.
    user->m_client = RtmClient::create(user->m_appId, std::weak_ptr<RtmClientDelegate>(user));
    return user;
}

BrokerUser::BrokerUser(std::string appId, std::string userId)
    : m_appId(std::move(appId))
    , m_userId(std::move(userId))
{
}

RtmCompletion BrokerUser::record()
{
    return [weak = weak_from_this()](int code) {
        if (auto self = weak.lock())
            self->results.push_back(code);
    };
}

void BrokerUser::login(const std::string& token) { m_client->login(token, m_userId, record()); }

void BrokerUser::logout() { m_client->logout(record()); }

void BrokerUser::join(const std::string& channelId)
{
    // A second join destroys the previous channel first, which keeps the user in at most one
    // channel.
    if (m_channel)
        m_client->destroyChannel(m_channel->channelId());
    m_channel = m_client->createChannel(channelId, std::weak_ptr<RtmChannelDelegate>(weak_from_this()));
    m_channel->join(record());
}

// Requires an earlier join, since it uses the channel that join created.
void BrokerUser::leave() { m_channel->leave(record()); }

void BrokerUser::sendToChannel(const std::string& text) { m_channel->sendMessage(RtmMessage { text }, record()); }

void BrokerUser::sendToPeer(const std::string& peerId, const std::string& text)
{
    m_client->sendMessageToPeer(RtmMessage { text }, peerId, RtmSendMessageOptions {}, record());
}

void BrokerUser::connectionStateChanged(RtmClient&, RtmConnectionState state, RtmConnectionChangeReason reason)
{
    states.push_back({ state, reason });
}

void BrokerUser::messageReceivedFromPeer(RtmClient&, const RtmMessage& message, const std::string& peerId)
{
    // A peer message is recorded with an empty channel id, which is how tests tell it from a
    // channel message.
    received.push_back({ peerId, {}, message.text });
}

void BrokerUser::messageReceived(RtmChannel&, const RtmMessage& message, const RtmMember& member)
{
    received.push_back({ member.userId, member.channelId, message.text });
    channelEvents.push_back(member.userId + ": " + message.text);
}

void BrokerUser::memberJoined(RtmChannel&, const RtmMember& member)
{
    joined.push_back(member.userId);
    channelEvents.push_back("+" + member.userId);
}

void BrokerUser::memberLeft(RtmChannel&, const RtmMember& member)
{
    left.push_back(member.userId);
    channelEvents.push_back("-" + member.userId);
}

} // namespace mqtttest
