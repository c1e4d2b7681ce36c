#pragma once

#include "platform/rtm/RtmClient.h"
#include "platform/rtm/mqtt/BrokerAddress.h"
#include "platform/rtm/mqtt/MqttConnection.h"
#include "platform/rtm/mqtt/MqttConnectionSettings.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

namespace platform {

class MqttRtmChannel;
struct MqttTopic;
class Timer;

// A messaging client on the broker (topics in MqttTopic.h). It logs in as
// the user id with the user's token, publishes its presence (retained, with
// a last will for a dropped connection) and, per joined channel, its
// membership; it learns everyone else's from the same topics. Senders and
// members are always the user ids the topics name, which the broker's
// access rules tie to the log-in. Completions and events arrive on the main
// thread, like every other client of the kit; main thread only.
class MqttRtmClient final : public RtmClient,
                            public MqttConnection::Listener,
                            public std::enable_shared_from_this<MqttRtmClient> {
public:
    MqttRtmClient(BrokerAddress address, MqttConnectionSettings settings, std::string appId,
        std::weak_ptr<RtmClientDelegate> delegate);
    ~MqttRtmClient() override;

    const std::string& appId() const override { return m_appId; }
    void login(const std::string& token, const std::string& userId, RtmCompletion completion) override;
    void logout(RtmCompletion completion) override;
    std::shared_ptr<RtmChannel> createChannel(
        const std::string& channelId, std::weak_ptr<RtmChannelDelegate> delegate) override;
    void destroyChannel(const std::string& channelId) override;
    void sendMessageToPeer(const RtmMessage& message, const std::string& peerId, const RtmSendMessageOptions& options,
        RtmCompletion completion) override;

    // Drops the network connection without telling the broker, as a crash or
    // a lost network would; the others see this user leave through its last
    // will. The client stays logged out and reports nothing more.
    void abandonConnection();

    // Calls `completion` with `code` on the main queue, never at once.
    static void complete(RtmCompletion completion, int code);

    // --- used by the channels
    void join(MqttRtmChannel& channel, RtmCompletion completion);
    void leave(MqttRtmChannel& channel, RtmCompletion completion);
    void sendChannelMessage(MqttRtmChannel& channel, const RtmMessage& message, RtmCompletion completion);
    // A channel object goes away while joined: its membership ends quietly.
    void channelReleased(MqttRtmChannel& channel);

    // --- connection events
    void connectionOpened(MqttConnection&, bool reconnected) override;
    void connectionFailed(MqttConnection&, int errorCode, RtmConnectionChangeReason, const std::string& detail) override;
    void connectionInterrupted(MqttConnection&) override;
    void connectionClosed(MqttConnection&) override;
    void messageArrived(MqttConnection&, const std::string& topic, const std::string& payload, bool retained) override;
    void publishAcknowledged(MqttConnection&, int messageId) override;

private:
    enum class Phase { LoggedOut, LoggingIn, Online, Reconnecting, LoggingOut };

    // --- session (MqttRtmClient.cpp)
    bool isCurrent(const MqttConnection& connection) const { return &connection == m_connection.get(); }
    // Subscriptions and presence that every (re)connection sets up.
    void establish();
    void loginCompleted();
    void resumed();
    // After a reconnection: whoever the broker did not confirm again (by a
    // retained presence or membership) left while this client was away.
    void forgetUnconfirmed();
    // The log-in under way fails: the session ends and its completion gets `errorCode`.
    void failLogin(int errorCode, RtmConnectionChangeReason reason);
    // Ends the session at once, telling the delegate `state` and `reason`.
    void endSession(RtmConnectionState state, RtmConnectionChangeReason reason);
    // Clears this session's memberships and presence on the broker.
    void publishFarewell();
    // Subscribes to a joining channel and says it is in; the join completes once the broker has caught up.
    void startJoin(MqttRtmChannel& channel);
    enum class KeepJoins { No, Yes };
    void failPending(KeepJoins keepJoins = KeepJoins::No);
    void tellDelegate(RtmConnectionState state, RtmConnectionChangeReason reason);
    // Runs `then` once the broker has handled everything published so far
    // (it echoes a marker the client sends itself), or `late` when that has
    // not happened within the settings' sync timeout.
    void whenSynced(std::function<void()> then, std::function<void()> late);
    // The broker did not hand over the state in time after an interruption.
    void resumeLate();
    // Publishes and calls `completion` when the broker acknowledges it.
    void publish(const std::string& topic, const std::string& payload, bool retain, RtmCompletion completion);

    // --- what arrives (MqttRtmClientArrivals.cpp)
    void presenceArrived(const std::string& userId, const std::string& payload, bool retained);
    void ownPresenceArrived(const std::string& payload, bool retained);
    void membershipArrived(const MqttTopic& topic, const std::string& payload);
    void channelMessageArrived(const MqttTopic& topic, const std::string& payload);
    void peerMessageArrived(const MqttTopic& topic, const std::string& payload);
    // The user's session `session` is gone: it leaves every channel it was in.
    void membersLost(const std::string& userId, const std::string& session);
    std::shared_ptr<MqttRtmChannel> joinedOrJoining(const std::string& channelId) const;

    // --- channels (MqttRtmClientChannels.cpp)
    void subscribeChannel(const MqttRtmChannel& channel);
    void unsubscribeChannel(const MqttRtmChannel& channel);
    void leaveQuietly(MqttRtmChannel& channel);

    BrokerAddress m_address;
    MqttConnectionSettings m_settings;
    std::string m_appId;
    std::weak_ptr<RtmClientDelegate> m_delegate;

    Phase m_phase { Phase::LoggedOut };
    std::string m_userId;
    // Names this log-in in presence and memberships, so that what an earlier
    // session left behind is told apart.
    std::string m_session;
    std::shared_ptr<MqttConnection> m_connection;
    RtmCompletion m_loginCompletion;
    RtmCompletion m_logoutCompletion;

    std::map<std::string, std::shared_ptr<MqttRtmChannel>> m_channels;
    // Who is online in the application: user id to session.
    std::map<std::string, std::string> m_presence;
    // While reconnecting: the users and channel members known from before
    // that the broker has not confirmed yet.
    std::set<std::string> m_unconfirmedPresence;
    std::map<std::string, std::set<std::string>> m_unconfirmedMembers;
    std::map<int, RtmCompletion> m_awaitingAcknowledgement;
    struct SyncWaiter {
        std::function<void()> then;
        std::shared_ptr<Timer> deadline;
    };
    std::map<std::uint64_t, SyncWaiter> m_syncWaiters;
    std::uint64_t m_nextSyncMarker { 0 };
};

} // namespace platform
