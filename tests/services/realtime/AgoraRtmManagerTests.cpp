/*
 * Tests for the shared AgoraRtmManager, run against the simulated messaging service that
 * LessonFixture provides. The tests cover logging in and joining the lesson channel, sending
 * records to the channel or to one peer, deciding which received records to act on, storing the
 * sender before a notification goes out, reporting members who join, leaving and logging in again,
 * and recovering a session that went down. Each test drives the manager through rtm() and calls
 * settle() between steps before it checks results. It moves the clock with advance() and checks
 * the manager's flags, the service's state, the log and the notifications collected in posted.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Localization.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/realtime/RoomMessageActions.h"
#include "tests/services/realtime/LessonFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

using MessagingOperation = SimulatedMessagingService::Operation;

// The arguments fill action, msgSender and activeGroup in that order, matching the keys of the
// wire form checked in the send test.
RtmMsgData record(const std::string& action, const std::string& sender, const std::string& group)
{
    return RtmMsgData { action, sender, group };
}

class AgoraRtmManagerTest : public LessonFixture {
protected:
    // Two settle() calls run before the tests read loginRtmSuccess() and joinChannelSuccess(), and
    // the tests expect both the log-in and the channel join to have reported by then.
    void loginLocal()
    {
        rtm()->loginAgoraRtm();
        settle();
        settle();
    }
    // Every call returns the same shared instance, so all steps within a test reach one manager.
    std::shared_ptr<AgoraRtmManager> rtm() { return AgoraRtmManager::shareInstance(); }

    // Every notification posted, as "name" or "name userID".
    std::vector<std::string> observeRoomNotifications()
    {
        // Registers one observer per name, keyed by this, so removeObserver(this) drops them all.
        // Each observer appends to posted, adding " userID" when the notification carries that
        // key. The returned copy is taken before anything is posted, and callers ignore it.
        for (const char* name : { RoomMessageActions::RemoteUserStartShareScreenKey,
                 RoomMessageActions::RemoteUserStopShareScreenKey, RoomMessageActions::AudioMuteAllKey,
                 RoomMessageActions::AudioUnMuteAllKey, RoomMessageActions::UserOnlineKey }) {
            NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification& n) {
                posted.push_back(n.info.contains("userID") ? n.name + " " + n.info.at("userID") : n.name);
            });
        }
        return posted;
    }

    // Filled only by the observers registered in observeRoomNotifications; tests clear it between
    // cases so each check sees only that case's notifications.
    std::vector<std::string> posted;
};

// One session walks through success, a join failure, a log-in failure and a recovery. A join
// failure leaves the log-in flag set, but a log-in failure leaves user 1001 offline.
TEST_F(AgoraRtmManagerTest, LogInJoinsTheLessonChannelAndFailuresTurnTheFlagsOff)
{
    loginLocal();
    EXPECT_TRUE(rtm()->loginRtmSuccess());
    EXPECT_TRUE(rtm()->joinChannelSuccess());
    EXPECT_EQ(messaging().sessionToken(kAppId, "1001"), "rtm-token");
    EXPECT_EQ(messaging().channelMembers(kAppId, kChannel), std::vector<std::string> { "1001" });
    EXPECT_TRUE(log().contains("login success"));
    EXPECT_TRUE(log().contains("join success"));

    // The code set here is what the simulated service returns for channel joins until it is set
    // again.
    messaging().setResultCode(MessagingOperation::JoinChannel, 7);
    loginLocal();
    EXPECT_TRUE(rtm()->loginRtmSuccess());
    EXPECT_FALSE(rtm()->joinChannelSuccess());
    EXPECT_TRUE(log().contains("join failed: 7"));

    messaging().setResultCode(MessagingOperation::Login, 5);
    loginLocal();
    EXPECT_FALSE(rtm()->loginRtmSuccess());
    EXPECT_TRUE(log().contains("rtm login failed == 5"));
    EXPECT_FALSE(messaging().isOnline(kAppId, "1001"));

    // Tried again after a pause, until the service takes it.
    messaging().setResultCode(MessagingOperation::Login, RtmError::Ok);
    messaging().setResultCode(MessagingOperation::JoinChannel, RtmError::Ok);
    // loginLocal is not called again, so both flags turning true shows that the manager retries by
    // itself after kFirstRetrySeconds.
    advance(AgoraRtmManager::kFirstRetrySeconds);
    settle();
    settle();
    EXPECT_TRUE(rtm()->loginRtmSuccess());
    EXPECT_TRUE(rtm()->joinChannelSuccess());
    EXPECT_TRUE(messaging().isOnline(kAppId, "1001"));
}

// The addressee picks the route: kGroup goes to the channel, a user id goes to that peer alone,
// and 3003 has no session, so its send fails.
TEST_F(AgoraRtmManagerTest, SendGoesToTheChannelForTheGroupAndToOnePeerOtherwise)
{
    auto student = remoteInChannel("2002");
    loginLocal();

    rtm()->sendTextMessage(record("audioMuteAll", "1001", kGroup));
    rtm()->sendTextMessage(record("audioUnmuteAll", "1001", "2002"));
    rtm()->sendTextMessage(record("audioUnmuteAll", "1001", "3003"));
    settle();

    // Only two records reach the student, because the one addressed to 3003 is never delivered.
    ASSERT_EQ(student->received().size(), 2u);
    EXPECT_EQ(student->received()[0].channelId, kChannel);
    // An empty channelId marks a peer message; a channel message carries kChannel.
    EXPECT_EQ(student->received()[1].channelId, "");
    auto wire = parseJson(student->received()[0].text);
    ASSERT_TRUE(wire);
    EXPECT_EQ(*wire, (Json { { "action", "audioMuteAll" }, { "msgSender", "1001" }, { "activeGroup", kGroup } }));
    EXPECT_NE(student->received()[0].text.find('\n'), std::string::npos) << "the wire form is pretty-printed";
    EXPECT_TRUE(log().contains("sent success"));
    EXPECT_TRUE(log().contains("Message successfully sent."));
    EXPECT_TRUE(log().contains("sent failed")) << "3003 is not online";
    // Checks every send the service recorded, the failed one included.
    for (const auto& sent : messaging().sentMessages()) {
        EXPECT_FALSE(sent.options.enableOfflineMessaging);
        EXPECT_FALSE(sent.options.enableHistoricalMessaging);
    }

    // A field that is not set is left out of the wire form.
    RtmMsgData partial;
    partial.action = "userOnline";
    partial.activeGroup = "2002";
    rtm()->sendTextMessage(partial);
    settle();
    EXPECT_EQ(parseJson(student->received().back().text), (Json { { "action", "userOnline" }, { "activeGroup", "2002" } }));
}

// Each refused send leaves its own log line and delivers nothing.
TEST_F(AgoraRtmManagerTest, SendIsDroppedWithItsLogLineWhenItCannotGoNow)
{
    auto student = remoteInChannel("2002");
    // Nothing has logged in yet when this send is made.
    rtm()->sendTextMessage(record("audioMuteAll", "1001", kGroup));
    EXPECT_TRUE(log().contains("消息系统登录失败"));

    messaging().setResultCode(MessagingOperation::JoinChannel, 7);
    loginLocal();
    // An empty optional is refused with its own log line before any routing happens.
    rtm()->sendTextMessage(std::nullopt);
    EXPECT_TRUE(log().contains("消息为空"));
    rtm()->sendTextMessage(record("audioMuteAll", "1001", kGroup));
    EXPECT_TRUE(log().contains("频道消息不能发送"));
    // A peer message needs only the log-in.
    rtm()->sendTextMessage(record("audioMuteAll", "1001", "2002"));
    settle();
    // Only the peer record from the step above arrives; the channel one refused while the join had
    // failed never does.
    ASSERT_EQ(student->received().size(), 1u);
    EXPECT_EQ(student->received()[0].channelId, "");
}

// A record is acted on only when it comes from a listed user and its msgSender names that same
// user. The cases also cover a missing msgSender and a user claiming to be the local user 1001.
TEST_F(AgoraRtmManagerTest, ReceivedRecordsAreBelievedOnlyFromListedSendersSpeakingForThemselves)
{
    loginLocal();
    auto student = remoteInChannel("2002");
    auto stranger = remoteInChannel("7777");
    observeRoomNotifications();

    struct Case {
        std::shared_ptr<SimulatedMessagingParticipant> from;
        bool toChannel;
        RtmMsgData message;
        bool believed;
    } cases[] = {
        { stranger, true, record("audioMuteAll", "7777", kGroup), false },
        { stranger, false, record("audioMuteAll", "7777", "1001"), false },
        // A listed user claiming to be another listed user.
        { student, true, record("audioMuteAll", "3003", kGroup), false },
        { student, false, record("audioMuteAll", "1001", "1001"), false },
        { student, false, RtmMsgData { std::string("audioMuteAll"), std::nullopt, std::string("1001") }, false },
        // A peer message is believed whatever it names as addressee.
        { student, false, record("audioMuteAll", "2002", "somebody-else"), true },
        { student, true, record("audioUnmuteAll", "2002", kGroup), true },
    };
    for (const auto& c : cases) {
        posted.clear();
        // Reset to a value no case sends, so a believed record is proven by the change to "2002",
        // not by a value left over from an earlier case.
        QVAccount::saveMuteAllUserID(std::string("none"));
        if (c.toChannel)
            c.from->sendToChannel(c.message.toJsonText());
        else
            c.from->sendToPeer("1001", c.message.toJsonText());
        settle();
        // The streamed JSON text names the failing case in the test output.
        EXPECT_EQ(posted.size(), c.believed ? 1u : 0u) << c.message.toJsonText();
        EXPECT_EQ(QVAccount::getMuteAllUserID(), c.believed ? "2002" : "none") << c.message.toJsonText();
    }
    EXPECT_TRUE(log().contains("message dropped: msgSender 3003 is not the sender 2002"));

    // A listed member whose channel is not the lesson's is not believed either.
    posted.clear();
    // Calls the receive callback directly with a member whose channel is "another-lesson". This is
    // a record that would be believed from lesson-42, yet nothing is posted.
    rtm()->messageReceived(*rtm()->rtmChannelKit(), RtmMessage { record("userOnline", "2002", kGroup).toJsonText() },
        RtmMember { "2002", "another-lesson" });
    EXPECT_TRUE(posted.empty());
}

// Each observer reads the stored id at the moment its notification arrives, so seeing "2002" there
// proves the manager stored the sender before posting.
TEST_F(AgoraRtmManagerTest, EachActionStoresTheSenderBeforeItsNotificationIsPosted)
{
    loginLocal();
    auto student = remoteInChannel("2002");
    struct Case {
        const char* action;
        const char* notification;
        std::function<std::optional<std::string>()> stored;
    } cases[] = {
        { "startShareScreen", RoomMessageActions::RemoteUserStartShareScreenKey, &QVAccount::getShareUserID },
        { "stopShareScreen", RoomMessageActions::RemoteUserStopShareScreenKey, &QVAccount::getShareUserID },
        { "audioMuteAll", RoomMessageActions::AudioMuteAllKey, &QVAccount::getMuteAllUserID },
        { "audioUnmuteAll", RoomMessageActions::AudioUnMuteAllKey, &QVAccount::getMuteAllUserID },
    };
    // Both stored ids are cleared first, so a value left from the previous case cannot satisfy the
    // check.
    for (const auto& c : cases) {
        QVAccount::saveShareUserID(std::string());
        QVAccount::saveMuteAllUserID(std::string());
        std::optional<std::string> seenByObserver;
        NotificationCenter::defaultCenter().addObserver(
            this, c.notification, [&](const Notification&) { seenByObserver = c.stored(); });
        student->sendToChannel(record(c.action, "2002", kGroup).toJsonText());
        settle();
        EXPECT_EQ(seenByObserver, "2002") << c.action;
        // Removing the observer stops earlier cases' lambdas, which refer to this iteration's
        // locals, from firing in later cases.
        NotificationCenter::defaultCenter().removeObserver(this);
    }
    EXPECT_TRUE(log().contains("发送分享消息"));

    observeRoomNotifications();
    // Of these four peer messages, only the well-formed userOnline one is expected to post. Text
    // that is not JSON, the unknown action raiseHand and a record with no action post nothing.
    student->sendToPeer("1001", record("userOnline", "2002", "1001").toJsonText());
    student->sendToPeer("1001", "not json");
    student->sendToPeer("1001", record("raiseHand", "2002", "1001").toJsonText());
    student->sendToPeer("1001", R"({"msgSender":"2002"})");
    // Set before settle() delivers the messages above, so a handler that wrote the share id would
    // overwrite "x".
    QVAccount::saveShareUserID(std::string("x"));
    settle();
    EXPECT_EQ(posted, std::vector<std::string> { "User_Online_Key 2002" });
    EXPECT_EQ(QVAccount::getShareUserID(), "x");
}

// Only 3003, a listed user, causes User_Online_Key; 7777 joining posts nothing, and 3003 leaving
// is only logged.
TEST_F(AgoraRtmManagerTest, AListedMemberJoiningTheChannelIsReportedOnline)
{
    loginLocal();
    observeRoomNotifications();
    auto student = remoteInChannel("3003");
    auto stranger = remoteInChannel("7777");
    student->leaveChannel();
    settle();
    EXPECT_EQ(posted, std::vector<std::string> { "User_Online_Key 3003" });
    EXPECT_TRUE(log().contains("3003 joined channel lesson-42"));
    EXPECT_TRUE(log().contains("3003 left channel lesson-42"));
}

// leaveServer leaves the channel and logs out, leaving 2002 the only member. Later log-ins, with
// or without a leave first, must leave one listener, so each record is posted exactly once.
TEST_F(AgoraRtmManagerTest, LeavingAndASecondLessonsLogInLeaveExactlyOneSessionListening)
{
    loginLocal();
    auto student = remoteInChannel("2002");
    rtm()->leaveServer();
    settle();
    EXPECT_TRUE(log().contains("leave success"));
    EXPECT_TRUE(log().contains("logout success"));
    EXPECT_FALSE(messaging().isOnline(kAppId, "1001"));
    EXPECT_EQ(messaging().channelMembers(kAppId, kChannel), std::vector<std::string> { "2002" });

    // The next lesson logs in again: one member, one delivery.
    loginLocal();
    observeRoomNotifications();
    student->sendToChannel(record("audioMuteAll", "2002", kGroup).toJsonText());
    settle();
    EXPECT_EQ(posted, std::vector<std::string> { "Audio_Mute_All_Key" });

    // Rooms that never leave: the second log-in ends the first session itself.
    auto firstClient = rtm()->rtmKit();
    loginLocal();
    EXPECT_NE(rtm()->rtmKit(), firstClient);
    // 1001 is listed once, so the first session's membership was ended, not doubled.
    EXPECT_EQ(messaging().channelMembers(kAppId, kChannel), (std::vector<std::string> { "2002", "1001" }));
    posted.clear();
    student->sendToChannel(record("audioMuteAll", "2002", kGroup).toJsonText());
    student->sendToPeer("1001", record("audioUnmuteAll", "2002", "1001").toJsonText());
    settle();
    EXPECT_EQ(posted, (std::vector<std::string> { "Audio_Mute_All_Key", "Audio_UnMute_All_Key" }));
    EXPECT_TRUE(rtm()->loginRtmSuccess());
    EXPECT_TRUE(rtm()->joinChannelSuccess());

    // Another account on the next lesson: the earlier account's session ends
    // too, so nothing reaches the wrapper through it.
    QVAccount::saveUserID(std::string("3003"));
    loginLocal();
    EXPECT_FALSE(messaging().isOnline(kAppId, "1001"));
    EXPECT_EQ(messaging().channelMembers(kAppId, kChannel), (std::vector<std::string> { "2002", "3003" }));
}

// A participant whose id only reads like a listed user's ("02002" is not
// 2002) never stands for him: neither what he sends nor his coming and
// going counts as the listed user's, and the listed user is still believed.
TEST_F(AgoraRtmManagerTest, ALookAlikeIdNeverStandsForAListedUser)
{
    loginLocal();
    auto student = remoteInChannel("2002");
    observeRoomNotifications();
    for (const char* lookAlike : { "02002", "2002.0", "+2002", "2002 ", " 2002", "2002abc", "0x7d2", "00002002" }) {
        SCOPED_TRACE(lookAlike);
        posted.clear();
        QVAccount::saveMuteAllUserID(std::string("none"));
        // A fresh participant per look-alike id; it leaves and logs out at the end of its
        // iteration.
        auto impostor = remoteInChannel(lookAlike);
        impostor->sendToChannel(record("audioMuteAll", lookAlike, kGroup).toJsonText());
        impostor->sendToChannel(record("audioMuteAll", "2002", kGroup).toJsonText());
        impostor->sendToPeer("1001", record("audioMuteAll", lookAlike, "1001").toJsonText());
        // This peer message claims to come from 2002 and carries userOnline, which would post
        // User_Online_Key if the impostor were believed.
        impostor->sendToPeer("1001", record("userOnline", "2002", "1001").toJsonText());
        impostor->leaveChannel();
        impostor->logout();
        settle();
        EXPECT_TRUE(posted.empty()) << testing::PrintToString(posted);
        EXPECT_EQ(QVAccount::getMuteAllUserID(), "none");

        // The real student is still believed after each impostor, so the impostor's traffic and
        // departure did not change how 2002 is treated.
        student->sendToChannel(record("audioMuteAll", "2002", kGroup).toJsonText());
        settle();
        EXPECT_EQ(posted, std::vector<std::string> { "Audio_Mute_All_Key" });
        EXPECT_EQ(QVAccount::getMuteAllUserID(), "2002");
    }
}

// A session that goes away is not left down unnoticed: the user is told
// after a grace and again while it lasts, a failed channel join is tried
// again, and a session the service refuses once it was good logs in again
// with the token a fresh lesson access brought.
TEST_F(AgoraRtmManagerTest, ASessionThatGoesDownIsToldJoinedAgainAndLoggedInAgain)
{
    std::vector<std::string> told;
    // Collects every text the manager shows to the user, ignoring the duration argument.
    TimedMessage::setPresenter([&](const std::string& text, double) { told.push_back(text); });
    auto down = localized("OVERLAY_MSG_MESSAGING_RECONNECTING");

    // A join that fails is tried again, with a growing pause.
    messaging().setResultCode(MessagingOperation::JoinChannel, RtmError::ServiceUnreachable);
    loginLocal();
    EXPECT_FALSE(rtm()->joinChannelSuccess());
    advance(AgoraRtmManager::kFirstRetrySeconds);
    EXPECT_TRUE(log().contains("messaging: joining channel lesson-42 again"));
    messaging().setResultCode(MessagingOperation::JoinChannel, RtmError::Ok);
    // The first retry fires at kFirstRetrySeconds and the next after twice that pause. With the
    // join now allowed, the flag is still false 0.01 s short of the second retry and true 0.01 s
    // after it.
    advance(2 * AgoraRtmManager::kFirstRetrySeconds - 0.01);
    EXPECT_FALSE(rtm()->joinChannelSuccess()) << "the second pause is twice the first";
    advance(0.02);
    settle();
    EXPECT_TRUE(rtm()->joinChannelSuccess());

    // Away: told once the grace is over, and again every reminder while it lasts.
    messaging().interruptSession(kAppId, "1001");
    settle();
    // Nothing is shown while the grace lasts; the message appears only once the full
    // kDownGraceSeconds has passed.
    advance(AgoraRtmManager::kDownGraceSeconds - 0.02);
    EXPECT_TRUE(told.empty());
    advance(0.02);
    EXPECT_EQ(told, std::vector<std::string> { down });
    advance(AgoraRtmManager::kDownReminderSeconds);
    EXPECT_EQ(told.size(), 2u);
    // Passing true brings the session back accepted, after which no more reminders are shown.
    messaging().resumeSession(kAppId, "1001", true);
    settle();
    advance(3 * AgoraRtmManager::kDownReminderSeconds);
    EXPECT_EQ(told.size(), 2u) << "back: no more reminders";

    // Refused on its return (the service's credentials are new): the fresh
    // token a lesson access brought meanwhile logs it in again.
    told.clear();
    messaging().interruptSession(kAppId, "1001");
    settle();
    // The new token is stored before the service refuses the returning session, so the manager's
    // new log-in uses "rtm-token-2", as the sessionToken check confirms.
    QVSecretKeyManager::shareManager()->setRtm_token(std::string("rtm-token-2"));
    messaging().resumeSession(kAppId, "1001", false);
    settle();
    settle();
    settle();
    EXPECT_TRUE(log().contains("messaging: the service refused this session's log-in"));
    EXPECT_EQ(messaging().sessionToken(kAppId, "1001"), "rtm-token-2");
    EXPECT_TRUE(rtm()->loginRtmSuccess());
    EXPECT_TRUE(rtm()->joinChannelSuccess());
    // No message is shown at all, because the session was back before the grace ran out.
    advance(AgoraRtmManager::kDownReminderSeconds);
    EXPECT_TRUE(told.empty()) << "back before the grace was over";
}

} // namespace
