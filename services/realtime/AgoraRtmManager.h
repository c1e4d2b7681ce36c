#pragma once

#include "platform/rtm/RtmClient.h"
#include "services/realtime/RtmMsgData.h"

#include <memory>
#include <optional>
#include <string>

template<typename T>
class ProcessWide;
struct QVClassDataModel;
namespace platform {
class Timer;
}

// Carries room messages over the messaging service: logs in with the
// lesson's messaging token, joins the channel named like the media channel,
// sends records to the channel or to one participant, and believes a
// received record only when it belongs to the lesson and its sender field
// names the user the service authenticated.
//
// A session does not stay down unnoticed: the user is told while it is away
// (after kDownGraceSeconds, again every kDownReminderSeconds), a channel
// join that fails is tried again, and a session the service refuses once
// it was good (its servers were started anew, with new credentials) takes
// a fresh lesson access and logs in again, each with a growing pause. A
// session ended because another program logged in as the same user is not
// made again; the lesson service is asked whether that program started the
// lesson since (the room then leaves it, see LessonAccessRefusal).
class AgoraRtmManager final : public platform::RtmClientDelegate,
                              public platform::RtmChannelDelegate,
                              public std::enable_shared_from_this<AgoraRtmManager> {
public:
    static std::shared_ptr<AgoraRtmManager> shareInstance();

    static constexpr double kDownGraceSeconds = 3.0;
    static constexpr double kDownReminderSeconds = 30.0;
    static constexpr double kDownMessageSeconds = 5.0;
    static constexpr double kFirstRetrySeconds = 2.0;
    static constexpr double kLongestRetrySeconds = 30.0;

    AgoraRtmManager(const AgoraRtmManager&) = delete;
    AgoraRtmManager& operator=(const AgoraRtmManager&) = delete;

    // Logs in and, once logged in, joins the lesson's channel. A session of
    // an earlier log-in is ended first, so no old client keeps listening.
    void loginAgoraRtm();
    // Sends to the channel when the record is addressed to the lesson's
    // group, else to the participant it names. Nothing is queued: a record
    // that cannot go now is dropped after its log line.
    void sendTextMessage(const std::optional<RtmMsgData>& message);
    // Leaves the channel, then logs out.
    void leaveServer();
    void logoutAgoraRtm();
    // Tells everybody that this user is online.
    void sendOnlineMsg();

    // --- steps of the above
    void initRtmServer();
    void createChannelInfo();
    void logoutChannel();
    void destroyChannel();
    // Acts on a record's text received from `authenticatedSender`, the user
    // the messaging service vouches for. A record whose sender field names
    // anybody else is dropped.
    void parsingMsg(const std::optional<std::string>& text, const std::string& authenticatedSender);

    const std::shared_ptr<platform::RtmClient>& rtmKit() const { return m_rtmKit; }
    const std::shared_ptr<platform::RtmChannel>& rtmChannelKit() const { return m_rtmChannelKit; }
    const std::string& rtmToken() const { return m_rtmToken; }
    const std::string& channelID() const { return m_channelID; }
    bool loginRtmSuccess() const { return m_loginRtmSuccess; }
    bool joinChannelSuccess() const { return m_joinChannelSuccess; }
    // A lesson record the manager can hold for its callers; it reads none itself.
    const std::shared_ptr<QVClassDataModel>& dataModel() const { return m_dataModel; }
    void setDataModel(std::shared_ptr<QVClassDataModel> model) { m_dataModel = std::move(model); }

    // --- messaging service events
    void connectionStateChanged(
        platform::RtmClient&, platform::RtmConnectionState, platform::RtmConnectionChangeReason) override;
    void messageReceivedFromPeer(
        platform::RtmClient&, const platform::RtmMessage&, const std::string& peerId) override;
    void messageReceived(platform::RtmChannel&, const platform::RtmMessage&, const platform::RtmMember&) override;
    void memberJoined(platform::RtmChannel&, const platform::RtmMember&) override;
    void memberLeft(platform::RtmChannel&, const platform::RtmMember&) override;

private:
    friend class ProcessWide<AgoraRtmManager>;
    AgoraRtmManager() = default;

    // Ends the current session for good: its channel left and released, the
    // client logged out and let go.
    void endPreviousSession();
    bool isListedUser(const std::string& userId) const;
    // The log-in's steps, without ending a recovery in progress.
    void logIn();
    void joinChannel();
    // A session that was good came to an end: it is made again.
    void recover(bool renewToken);
    void recoverLater(bool renewToken);
    void stopRecovering();
    void joinLater();
    void sessionDown();
    void sessionUp();
    void tellSessionDown();
    // The session ended as another program logged in as this user.
    void askWhoHoldsTheLesson();
    double nextRetryDelay();

    std::shared_ptr<platform::RtmClient> m_rtmKit;
    std::shared_ptr<platform::RtmChannel> m_rtmChannelKit;
    std::string m_rtmToken;
    std::string m_channelID;
    bool m_loginRtmSuccess { false };
    bool m_joinChannelSuccess { false };
    std::shared_ptr<QVClassDataModel> m_dataModel;

    // A session once logged in is being made again.
    bool m_recovering { false };
    std::shared_ptr<platform::Timer> m_retry;
    double m_retryDelay { kFirstRetrySeconds };
    std::shared_ptr<platform::Timer> m_downGrace;
    std::shared_ptr<platform::Timer> m_downReminder;
};
