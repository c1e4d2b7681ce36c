#pragma once

#include "platform/rtm/RtmBackend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

template<typename T>
class ProcessWide;

namespace platform {

class SimulatedRtmClient;
class SimulatedRtmChannel;

// The messaging service simulated inside the process. Deterministic and
// driven by the main run loop: every completion and event is delivered on
// the main queue `deliveryDelay()` seconds after the call that caused it, in
// call order. Applications (by id) are separate worlds; within one, each user
// id has at most one session, channels reach their other members (no echo)
// and peer messages reach only a peer online at the moment of sending.
//
// The user id a receiver sees is the one the sender logged in with, whatever
// the message text says. Tests script remote participants by making more
// clients (SimulatedMessagingParticipant) and can set the result code of any
// operation. Main thread only.
class SimulatedMessagingService final : public RtmBackend,
                                        public std::enable_shared_from_this<SimulatedMessagingService> {
public:
    enum class Operation { Login, Logout, JoinChannel, LeaveChannel, SendChannelMessage, SendPeerMessage };

    // One message handed to the service, whether it was delivered or not.
    struct SentMessage {
        std::string appId;
        std::string senderId;
        bool toChannel { false };
        // The channel id or the peer's user id.
        std::string target;
        std::string text;
        RtmSendMessageOptions options;
        int result { 0 };
    };

    static std::shared_ptr<SimulatedMessagingService> shared();
    // Answers a completion whose service has gone (a reset between tests):
    // a plain failure, still on the main queue.
    static void completeWithoutService(RtmCompletion completion);

    std::shared_ptr<RtmClient> createClient(
        const std::string& appId, std::weak_ptr<RtmClientDelegate> delegate) override;

    // --- test controls
    void setDeliveryDelay(double seconds) { m_deliveryDelay = seconds < 0 ? 0 : seconds; }
    double deliveryDelay() const { return m_deliveryDelay; }
    // The service goes away under the user's session (its network drops, or
    // the service restarts): its client hears it is reconnecting.
    void interruptSession(const std::string& appId, const std::string& userId);
    // The service is back for the interrupted session: it goes on, or, when
    // the service no longer takes its token (`accepted` false), it ends
    // refused, as the networked service's does.
    void resumeSession(const std::string& appId, const std::string& userId, bool accepted);
    // Makes `operation` fail with `code` (0 restores success) for every user,
    // or only for `userId` when one is given. A failed operation changes nothing.
    void setResultCode(Operation operation, int code, const std::string& userId = {});

    // --- inspection
    bool isOnline(const std::string& appId, const std::string& userId) const;
    // Authenticated user ids of the channel's members, in joining order.
    std::vector<std::string> channelMembers(const std::string& appId, const std::string& channelId) const;
    const std::vector<SentMessage>& sentMessages() const { return m_sentMessages; }
    // The token of the user's current session, if online.
    std::optional<std::string> sessionToken(const std::string& appId, const std::string& userId) const;

    // --- used by the simulated clients and channels
    void login(SimulatedRtmClient& client, const std::string& token, const std::string& userId, RtmCompletion completion);
    void logout(SimulatedRtmClient& client, RtmCompletion completion);
    void sendMessageToPeer(SimulatedRtmClient& client, const RtmMessage& message, const std::string& peerId,
        const RtmSendMessageOptions& options, RtmCompletion completion);
    void join(SimulatedRtmChannel& channel, RtmCompletion completion);
    void leave(SimulatedRtmChannel& channel, RtmCompletion completion);
    void sendChannelMessage(SimulatedRtmChannel& channel, const RtmMessage& message, RtmCompletion completion);
    // A channel object goes away while joined: its member leaves quietly.
    void channelReleased(SimulatedRtmChannel& channel);
    // A client object goes away while logged in: its session ends.
    void clientReleased(SimulatedRtmClient& client);

private:
    friend class ::ProcessWide<SimulatedMessagingService>;
    SimulatedMessagingService() = default;

    using Key = std::pair<std::string, std::string>;
    struct Member {
        std::string userId;
        std::weak_ptr<SimulatedRtmChannel> channel;
        const SimulatedRtmChannel* identity { nullptr };
    };
    struct Session {
        std::weak_ptr<SimulatedRtmClient> client;
        const SimulatedRtmClient* identity { nullptr };
        std::string token;
    };

    // Calls `task` on the main queue after the delivery delay.
    void schedule(std::function<void()> task);
    void complete(RtmCompletion completion, int code);
    std::optional<int> failureFor(Operation operation, const std::string& userId) const;
    void endSession(SimulatedRtmClient& client, RtmConnectionState state, RtmConnectionChangeReason reason);
    // Takes the channel's member out and tells the others it left.
    void removeMember(SimulatedRtmChannel& channel);
    void tellClient(SimulatedRtmClient& client, std::function<void(SimulatedRtmClient&)> event);
    void tellOtherMembers(const SimulatedRtmChannel& except, const std::string& appId, const std::string& channelId,
        std::function<void(SimulatedRtmChannel&)> event);

    double m_deliveryDelay { 0.01 };
    std::map<std::pair<Operation, std::string>, int> m_failures;
    std::map<Key, Session> m_sessions;
    std::map<Key, std::vector<Member>> m_members;
    std::vector<SentMessage> m_sentMessages;
    std::uint64_t m_nextSession { 0 };
};

} // namespace platform
