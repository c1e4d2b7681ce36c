#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/rtc/janus/JanusParticipantState.h"
#include "platform/rtc/janus/JanusSession.h"
#include "platform/rtc/janus/JanusVideoRoomListener.h"
#include "platform/rtc/janus/SfuAddress.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {

class WebRtcPublisher;
class WebRtcSubscriber;

// One stay in a room of the server's video-room plugin: joins the room
// (which the lesson's organiser made, with a pin and a list of the tokens it
// admits; a room that is not there is a failed join) as a publisher named
// after the user id, publishes the local peer's offer,
// and subscribes to every other publisher, now and later, each on a handle
// of its own. Main thread only; what happens goes to the listener.
//
// A subscription is watched until it delivers: one that the server refuses
// or does not answer, whose connection fails or is hung up, or that brings
// no picture for a while although the publisher sends video and this side
// wants it, is ended and made again after a pause that grows with each try
// in a row. Each step of a subscription is logged, so a stuck one shows.
class JanusVideoRoom : public std::enable_shared_from_this<JanusVideoRoom> {
public:
    static constexpr const char* kPlugin = "janus.plugin.videoroom";
    // The plugin's refusal of a join whose user id is in the room already:
    // an earlier session of the same user that the server still holds.
    static constexpr int kUserIdTaken = 436;

    struct JoinRequest {
        std::string room;
        std::string pin;
        JanusParticipantState state;
    };

    JanusVideoRoom(SfuAddress address, std::weak_ptr<JanusVideoRoomListener> listener);
    ~JanusVideoRoom();

    void join(JoinRequest request);
    bool isJoined() const { return m_joined; }
    // Sends `publisher`'s offer once joined (at once if joined already).
    void publish(std::shared_ptr<WebRtcPublisher> publisher);
    // Tells the room this user's media state (a changed display name).
    void updateState(const JanusParticipantState& state);
    // Ends the stay: the session is destroyed on the server, the
    // subscriptions are closed. Nothing reaches the listener afterwards.
    void leave();
    // Sends `token` from now on (a renewed credential), without leaving the room.
    void useToken(const std::string& token);

    // Whether the server relays `uid`'s video to this side: off pauses the
    // subscription's video stream on the server (nothing is sent or
    // decoded), on resumes it. Kept for a subscription made later.
    void setVideoReceiving(std::uint64_t uid, bool receiving);
    // Whether the server relays `uid`'s small video stream to this side
    // instead of the large one. Kept for a subscription made later.
    void setLowVideoStream(std::uint64_t uid, bool low);
    // A picture of `uid` was decoded: the subscription delivers.
    void notePicture(std::uint64_t uid);

    // How often the subscriptions are looked at, and how long one may go
    // without a picture while one is due (doubled for each try in a row
    // that brought none, up to the longest).
    static constexpr double kFeedCheckInterval = 2;
    static constexpr double kPictureDeadline = 15;
    // A stream whose pictures stop for this long is logged with how far its
    // packets still get.
    static constexpr double kPictureStallNotice = 3;
    static constexpr double kLongestPictureDeadline = 60;
    // The pause before a subscription is made again, doubled for each try
    // in a row, up to the longest.
    static constexpr double kResubscribeInterval = 1;
    static constexpr double kLongestResubscribeInterval = 30;

    const std::map<std::uint64_t, JanusParticipantState>& participants() const { return m_participants; }
    std::shared_ptr<WebRtcSubscriber> subscriber(std::uint64_t uid) const;

private:
    using Json = JanusSession::Json;
    static Json jsepOf(const char* type, const std::string& sdp);
    struct Feed {
        // Tells this subscription from an earlier one to the same user.
        std::uint64_t serial { 0 };
        std::uint64_t handle { 0 };
        std::shared_ptr<WebRtcSubscriber> subscriber;
        // The subscription's video stream, once the server offered it.
        std::string videoMid;
        bool started { false };
        // Since when a picture is due (the start, a resume, the publisher
        // sending again), and the latest one; 0 while none.
        std::int64_t requestedAt { 0 };
        std::int64_t dueSince { 0 };
        std::int64_t lastPicture { 0 };
        std::string connection { "not connected" };
        bool packetsSeen { false };
        bool pictureSeen { false };
        // Whether the pictures' stopping was logged since the last one came.
        bool stallNoticed { false };
        // What the server was last asked for the video ("send", "substream"),
        // one request at a time so that they reach it in order.
        Json videoAsked;
        bool configuring { false };
    };

    // The user a participant id names: only its canonical text does.
    std::optional<std::uint64_t> userIdOf(const Json& id);
    void addRoomToken(Json& body) const;
    void joinAsPublisher();
    void handleJoined(const JanusSession::Reply& reply);
    void handlePublisherEvent(const JanusSession::Reply& event);
    void notePublishers(const Json& list, bool subscribe);
    void noteParticipant(const std::string& id, const Json& display);
    void removeParticipant(const std::string& id);
    void sendOffer();
    void announceState();
    void subscribe(std::uint64_t uid);
    void joinFeed(std::uint64_t uid, std::uint64_t handle);
    void startFeed(std::uint64_t uid, std::uint64_t handle, const JanusSession::Reply& attached);
    void handleFeedEvent(std::uint64_t uid, std::uint64_t handle, const JanusSession::Reply& event);
    // Ends the subscription for good (the user left or stopped publishing).
    void unsubscribe(std::uint64_t uid);
    // Closes the subscription's handle and peer.
    void endFeed(std::uint64_t uid);
    // " (so far ...)": how far the subscription's video got, for the log.
    std::string videoStepsOf(std::uint64_t uid) const;
    // Ends the subscription to `uid` and makes it again after the pause of
    // its try; the participant stays.
    void resubscribe(std::uint64_t uid, const std::string& reason);
    // Whether a picture of `uid` is due now: he sends video, this side wants it.
    bool isPictureDue(std::uint64_t uid) const;
    // Restarts the wait for a picture when one becomes due.
    void notePictureDue(std::uint64_t uid);
    void checkFeeds();
    // Tells the server what this side wants of the feed's video.
    void configureVideo(std::uint64_t uid);
    Json wantedVideo(std::uint64_t uid) const;
    void fail(const std::string& reason, int errorCode = 0);
    using StayEnd = JanusVideoRoomListener::StayEnd;
    void lose(const std::string& reason, StayEnd end = StayEnd::Lost);
    std::shared_ptr<JanusVideoRoomListener> listener() const;

    SfuAddress m_address;
    std::weak_ptr<JanusVideoRoomListener> m_listener;
    std::shared_ptr<JanusSession> m_session;
    JoinRequest m_request;
    // The state the room was last told of (the join's display name, then each configure).
    JanusParticipantState m_announced;
    bool m_announcing { false };
    std::uint64_t m_handle { 0 };
    // Whether the room is still on and `handle` is still the subscription to
    // `uid`: answers for an ended or replaced one are dropped.
    bool isCurrentSubscription(std::uint64_t uid, std::uint64_t handle) const;

    Json m_privateId;
    bool m_joined { false };
    bool m_over { false };
    std::shared_ptr<WebRtcPublisher> m_publisher;
    bool m_offerSent { false };
    std::map<std::uint64_t, JanusParticipantState> m_participants;
    std::map<std::uint64_t, Feed> m_feeds;
    // The users whose video this side does not want now.
    std::set<std::uint64_t> m_videoPaused;
    // The users whose small video stream this side wants.
    std::set<std::uint64_t> m_lowVideo;
    // Subscriptions made in a row for each user without a picture.
    std::map<std::uint64_t, int> m_feedTries;
    std::uint64_t m_feedSerial { 0 };
    std::shared_ptr<Timer> m_feedCheck;
    // Ids that name no user, logged once each; a participant who sends many
    // different ones is not logged beyond these.
    static constexpr std::size_t kLoggedIgnoredIds = 16;
    std::set<std::string> m_ignoredIds;
};

} // namespace platform
