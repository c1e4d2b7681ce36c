/*
 * Tests the manager that drives the web page for lesson group commands, against a simulated
 * messaging service on a simulated run loop. The fixture saves a lesson's key store and own id and
 * observes the five room notifications the manager posts. Each observed notification is recorded
 * with the share and mute-all user ids stored at that moment. Every status the manager reports
 * through its callback is also collected. Each test loads the page, lets simulated time pass with
 * settle so deliveries run, then checks what remote participants received, which notifications
 * were posted and the manager's status flags.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtm/SimulatedMessagingParticipant.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/web/InstantMessagingCommand.h"
#include "platform/web/InstantMessagingContract.h"
#include "platform/web/ScriptCall.h"
#include "platform/web/ScriptMessage.h"
#include "platform/web/UserContentController.h"
#include "platform/web/WebIMGroupDirectory.h"
#include "platform/web/WebsiteDataStore.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/realtime/HXWebIMScript.h"
#include "tests/support/JoinedMessagingParticipant.h"
#include "tests/support/ProcessFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using platform::InstantMessagingCommand;
using platform::Json;
using platform::SimulatedMessagingParticipant;
using platform::SimulatedMessagingService;

namespace {

// Every participant log-in and every group directory lookup in these tests uses this one key.
constexpr const char* kAppKey = "org#lesson";

// activeGroup is either a group id or a single user's id, and that choice decides the route: g1
// goes to the group channel, while 9 goes to user 9 alone.
HXCMDMsgModel command(const char* activeGroup, const char* sender, const char* action)
{
    HXCMDMsgModel model;
    model.activeGroup = activeGroup;
    model.msgSender = sender;
    model.action = action;
    return model;
}

// Builds the JSON record a command carries as its extra, with the same three fields as the page's
// own announcements. Tests vary the fields to make records the receiver must reject, such as a
// msgSender unlike the real sender or an activeGroup that is neither g1 nor 42.
std::string recordText(const std::string& activeGroup, const std::string& sender, const std::string& action)
{
    return platform::prettyJson(Json { { "action", action }, { "msgSender", sender }, { "activeGroup", activeGroup } });
}

class HXWebIMManagerTest : public testsupport::ProcessFixture {
protected:
    // One observed notification; name and info are copied as posted.
    struct Posted {
        std::string name;
        platform::NotificationInfo info;
        // What the account store said when the notification came.
        std::optional<std::string> shareUser;
        std::optional<std::string> muteAllUser;
    };

    // Every test starts as user 42 in group g1 with participants 42, 7 and 9. Observers are added
    // only after the lesson is set up, so nothing from the set-up itself is recorded.
    void SetUp() override
    {
        ProcessFixture::SetUp();
        startLesson("42", "g1", { "42", "7", "9" });
        for (const char* name : { "Remote_User_Start_ShareScreen_Key", "Remote_User_Stop_ShareScreen_Key",
                 "Audio_Mute_All_Key", "Audio_UnMute_All_Key", "User_Online_Key" }) {
            platform::NotificationCenter::defaultCenter().addObserver(this, name, [this](const platform::Notification& n) {
                // The account store is read inside the observer, so tests can check that the
                // manager stored the share or mute-all user before posting rather than after.
                posted.push_back({ n.name, n.info, QVAccount::getShareUserID(), QVAccount::getMuteAllUserID() });
            });
        }
    }

    // The lesson's key store and group as the lesson access leaves them;
    // the access also makes its participants the group's members.
    void startLesson(const std::string& ownId, const std::string& groupId, const std::vector<std::string>& users)
    {
        // The manager's msgSender starts as this saved id, as the loading test checks.
        QVAccount::saveUserID(ownId);
        Json list = Json::array();
        for (const auto& id : users) {
            // Only user 7 gets type "1"; everyone else gets "0".
            list.push_back({ { "uid", id }, { "name", id }, { "type", id == "7" ? "1" : "0" } });
        }
        // The token is built from the own id, so the loading test can check that the page logged
        // in with this user's own token. Updating the keys is also what puts the user list into
        // the group directory, as the first test shows.
        QVSecretKeyManager::shareManager()->updateQVSKeys(std::make_shared<QVClassDataModel>(QVClassDataModel::fromJson(
            { { "im_group_id", groupId }, { "easemob_app_key", kAppKey }, { "rtm_token", "rtm-token-of-" + ownId },
                { "user_list", list } })));
        manager = HXWebIMManager::shareInstance();
        // Statuses are appended in order, so tests compare whole sequences, for example {4, 4}
        // after two successful sends.
        manager->didHXSDKMessage([this](std::int64_t status) { callbacks.push_back(status); });
    }

    // The settle callback lets the join finish on simulated time. The reconnection test passes an
    // empty group to log in as the own id somewhere else.
    std::shared_ptr<SimulatedMessagingParticipant> remote(const std::string& id, const std::string& group = "g1")
    {
        return testsupport::joinedMessagingParticipant(kAppKey, id, group, [this] { settle(); });
    }

    // Tests advance 0.2 seconds of simulated time after each action, so pending deliveries and
    // reports run before the checks.
    void settle() { advance(0.2); }
    void start()
    {
        // After loading and settling, the page has logged in, connected and announced the user.
        manager->loadCustomHtml();
        settle();
    }
    // Simulated wall time in whole milliseconds, used as the sent time so commands count as live.
    // For example, 12.3456 s becomes 12345.6 and rounds to 12346.
    static std::int64_t nowMillis() { return std::llround(platform::RunLoop::main().clock().wallTime() * 1000); }
    SimulatedMessagingService& service() { return *SimulatedMessagingService::shared(); }

    // The commands a participant received, with the records they carry.
    struct Received {
        std::string senderId;
        std::string channelId;
        std::string action;
        Json record;
    };
    static std::vector<Received> receivedBy(const SimulatedMessagingParticipant& participant)
    {
        std::vector<Received> found;
        // Messages that do not parse as commands are skipped. An extra that is not JSON yields a
        // null Json rather than dropping the message.
        for (const auto& message : participant.received()) {
            auto command = InstantMessagingCommand::fromText(message.text);
            if (command)
                found.push_back({ message.senderId, message.channelId, command->action,
                    platform::parseJson(command->extra).value_or(Json()) });
        }
        return found;
    }
    static std::vector<std::string> actionsReceivedBy(const SimulatedMessagingParticipant& participant)
    {
        std::vector<std::string> actions;
        for (const auto& received : receivedBy(participant))
            actions.push_back(received.action);
        return actions;
    }

    std::shared_ptr<HXWebIMManager> manager;
    // Statuses reported through didHXSDKMessage, in order.
    std::vector<std::int64_t> callbacks;
    // Notifications observed since the last clear.
    std::vector<Posted> posted;
};

TEST_F(HXWebIMManagerTest, LessonAccessMakesItsParticipantsMembersOfTheLessonGroup)
{
    // The lesson access alone puts 42, 7 and 9 into g1; user 77 is not in the list and has no
    // groups.
    auto& directory = platform::WebIMGroupDirectory::shared();
    for (const char* id : { "42", "7", "9" })
        EXPECT_EQ(directory.groupsOf(kAppKey, id), std::vector<std::string> { "g1" }) << id;
    EXPECT_TRUE(directory.groupsOf(kAppKey, "77").empty());

    // Participants without an id, and lessons without a group or a key, add nobody.
    Json list = Json::array({ Json { { "uid", "" } }, Json { { "uid", "5" } } });
    QVSecretKeyManager::shareManager()->updateQVSKeys(std::make_shared<QVClassDataModel>(QVClassDataModel::fromJson(
        { { "im_group_id", "g2" }, { "easemob_app_key", kAppKey }, { "user_list", list } })));
    // The entry with an empty uid is skipped, while user 5 joins g2.
    EXPECT_TRUE(directory.groupsOf(kAppKey, "").empty());
    EXPECT_EQ(directory.groupsOf(kAppKey, "5"), std::vector<std::string> { "g2" });
    // Without im_group_id, user 6 is added to no group.
    QVSecretKeyManager::shareManager()->updateQVSKeys(std::make_shared<QVClassDataModel>(
        QVClassDataModel::fromJson({ { "easemob_app_key", kAppKey }, { "user_list", Json::array({ Json { { "uid", "6" } } }) } })));
    EXPECT_TRUE(directory.groupsOf(kAppKey, "6").empty());

    // A group command from a participant reaches the room without a test filling the group.
    startLesson("42", "g1", { "42", "7" });
    auto teacher = remote("7");
    start();
    // The command is made of its action, its record as extra, and its sent time.
    teacher->sendToChannel(InstantMessagingCommand { "audioMuteAll", recordText("g1", "7", "audioMuteAll"), nowMillis() }.text());
    settle();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().name, "Audio_Mute_All_Key");
}

TEST_F(HXWebIMManagerTest, LoadingThePageLogsInWithTheUsersOwnMessagingTokenAndAnnouncesTheUser)
{
    auto teacher = remote("7");
    EXPECT_EQ(manager->msgSender(), "42") << "the sender starts as the own id";
    start();

    EXPECT_TRUE(manager->hxSDKLoginStatus());
    EXPECT_TRUE(manager->hxSDKConnectStatus());
    // Nothing was handed over before the connection, so nothing waits to be sent.
    EXPECT_FALSE(manager->isNeedToSendMsg());
    for (const char* line : { "HX HTML LOAD FINISH", "环信登录成功", "环信连接成功--------", "环信连接成功" })
        EXPECT_TRUE(log().contains(line)) << line;
    // The page logged in with user 42's own token, and the loop below requires that this token
    // appears in no log line.
    EXPECT_EQ(service().sessionToken(kAppKey, "42"), "rtm-token-of-42");
    for (const auto& line : log().lines())
        EXPECT_EQ(line.find("rtm-token-of-42"), std::string::npos) << "the messaging token is in the log: " << line;

    // The teacher receives exactly one message: the userOnline announcement sent by 42 to g1.
    auto received = receivedBy(*teacher);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].senderId, "42");
    EXPECT_EQ(received[0].channelId, "g1");
    EXPECT_EQ(received[0].action, "userOnline");
    EXPECT_EQ(received[0].record, (Json { { "action", "userOnline" }, { "msgSender", "42" }, { "activeGroup", "g1" } }));
}

TEST_F(HXWebIMManagerTest, TheUserIsAnnouncedUnlessItBothSharesAndMutedAll)
{
    auto teacher = remote("7");
    // The announcement is skipped only when the own id 42 is stored as both the share user and the
    // mute-all user. Any other pair announces, including one where both fields name user 7.
    struct Case {
        const char* shareUser;
        const char* muteAllUser;
        bool announced;
    } cases[] = {
        { "42", "42", false },
        { "42", "7", true },
        { "", "42", true },
        { "7", "7", true },
    };
    for (const auto& c : cases) {
        QVAccount::saveShareUserID(c.shareUser);
        QVAccount::saveMuteAllUserID(c.muteAllUser);
        // Each case reloads the page on the same manager, so only messages from this load are
        // counted.
        teacher->clearReceived();
        start();
        EXPECT_TRUE(manager->hxSDKConnectStatus());
        EXPECT_EQ(actionsReceivedBy(*teacher).size(), c.announced ? 1u : 0u) << c.shareUser << " " << c.muteAllUser;
    }
}

TEST_F(HXWebIMManagerTest, CommandsGoToTheGroupOrToTheOneUserTheyAreAddressedTo)
{
    auto teacher = remote("7");
    auto student = remote("9");
    start();
    teacher->clearReceived();
    student->clearReceived();
    callbacks.clear();

    // A command to g1 reaches both 7 and 9 on the channel; a command to 9 is a peer message to
    // user 9 alone.
    manager->sendCMDMessage(command("g1", "42", "audioMuteAll"));
    settle();
    manager->sendCMDMessage(command("9", "42", "audioUnmuteAll"));
    settle();

    EXPECT_EQ(actionsReceivedBy(*teacher), std::vector<std::string> { "audioMuteAll" });
    auto toStudent = receivedBy(*student);
    ASSERT_EQ(toStudent.size(), 2u);
    EXPECT_EQ(toStudent[0].channelId, "g1");
    EXPECT_EQ(toStudent[1].channelId, "") << "a command to one user is a single message";
    EXPECT_EQ(toStudent[1].record, (Json { { "action", "audioUnmuteAll" }, { "msgSender", "42" }, { "activeGroup", "9" } }));
    // Each successful send reports 4.
    EXPECT_EQ(callbacks, (std::vector<std::int64_t> { 4, 4 }));
    EXPECT_TRUE(manager->hxSDKSendCMDStatus());
    EXPECT_EQ(manager->msgSender(), "42");

    // User 55 is not online, so the send fails, reports 5 and clears the send flag.
    manager->sendCMDMessage(command("55", "42", "audioMuteAll"));
    settle();
    EXPECT_EQ(callbacks.back(), 5) << "nobody is online as 55";
    EXPECT_FALSE(manager->hxSDKSendCMDStatus());
}

TEST_F(HXWebIMManagerTest, OnlyTheLastCommandWaitsForTheConnectionAndGoesOutOnce)
{
    auto teacher = remote("7");
    // Commands handed over before settling find the page not yet connected. The manager keeps only
    // the latest one, so stopShareScreen replaces startShareScreen.
    manager->loadCustomHtml();
    manager->sendCMDMessage(command("g1", "42", "startShareScreen"));
    manager->sendCMDMessage(command("g1", "42", "stopShareScreen"));
    EXPECT_TRUE(manager->isNeedToSendMsg());
    EXPECT_EQ(manager->msgModel().action, "stopShareScreen");
    settle();

    // Once connected, the announcement goes first and then the kept command; startShareScreen was
    // never sent.
    EXPECT_EQ(actionsReceivedBy(*teacher), (std::vector<std::string> { "userOnline", "stopShareScreen" }));
    EXPECT_FALSE(manager->isNeedToSendMsg());

    // The same user logging in elsewhere cuts the page off; a later
    // reconnection announces the user again but repeats no kept command.
    auto elsewhere = remote("42", "");
    // The takeover clears the connect flag and is reported through the callback as 1.
    EXPECT_FALSE(manager->hxSDKConnectStatus());
    EXPECT_EQ(callbacks.back(), 1);
    elsewhere->logout();
    settle();
    teacher->clearReceived();
    // The kept command already went out, so a manual log-in only announces the user again.
    manager->loginHXWebSDK();
    settle();
    EXPECT_TRUE(manager->hxSDKConnectStatus());
    EXPECT_EQ(actionsReceivedBy(*teacher), std::vector<std::string> { "userOnline" });

    // A command handed over while cut off logs in again and goes out once.
    elsewhere->login();
    settle();
    elsewhere->logout();
    settle();
    teacher->clearReceived();
    manager->sendCMDMessage(command("g1", "42", "audioMuteAll"));
    // While cut off, the command is kept rather than sent.
    EXPECT_TRUE(manager->isNeedToSendMsg());
    settle();
    manager->loginHXWebSDK();
    settle();
    // The handed-over command brings its own log-in, which gives userOnline and then audioMuteAll.
    // The later loginHXWebSDK adds only a second userOnline and does not send audioMuteAll twice.
    EXPECT_EQ(actionsReceivedBy(*teacher), (std::vector<std::string> { "userOnline", "audioMuteAll", "userOnline" }));
}

TEST_F(HXWebIMManagerTest, ReceivedCommandsAreBelievedOnlyFromTheLessonAndItsParticipants)
{
    auto teacher = remote("7");
    auto student = remote("9");
    // User 66 joins g1 on the service but is not in the lesson's user list.
    auto stranger = remote("66");
    start();
    // A sender whose clock runs behind this machine's stamps its commands
    // before this log-in; delivered live, they are not late.
    auto behindOurClock = nowMillis() - 60 * 1000;
    enum class Route { Group, ToUs };
    // Each case names the notification it should post, or nullptr when the command must be
    // dropped. Accepted: group commands recorded for g1 by their real sender, and peer commands
    // addressed to 42. Dropped: records addressed to another user, another group or nobody, a
    // msgSender unlike the real sender, a sender outside the lesson, and records that are not a
    // JSON object or that nest too deep.
    struct Case {
        const char* what;
        std::shared_ptr<SimulatedMessagingParticipant> from;
        Route route;
        std::string extra;
        std::optional<std::int64_t> sentAt;
        const char* expectedNotification;
    } cases[] = {
        { "to the group", teacher, Route::Group, recordText("g1", "7", "startShareScreen"), nowMillis(),
            "Remote_User_Start_ShareScreen_Key" },
        { "to the own id", student, Route::ToUs, recordText("42", "9", "startShareScreen"), std::nullopt,
            "Remote_User_Start_ShareScreen_Key" },
        { "stamped by a clock behind ours", teacher, Route::Group, recordText("g1", "7", "startShareScreen"),
            behindOurClock, "Remote_User_Start_ShareScreen_Key" },
        { "to another user", teacher, Route::ToUs, recordText("9", "7", "startShareScreen"), std::nullopt, nullptr },
        { "to another group", teacher, Route::ToUs, recordText("g2", "7", "startShareScreen"), std::nullopt, nullptr },
        { "to nobody", teacher, Route::ToUs, R"({"action":"startShareScreen","msgSender":"7"})", std::nullopt, nullptr },
        { "forged sender", teacher, Route::Group, recordText("g1", "9", "startShareScreen"), std::nullopt, nullptr },
        { "unknown sender", stranger, Route::Group, recordText("g1", "66", "startShareScreen"), std::nullopt, nullptr },
        { "record not JSON", teacher, Route::Group, "startShareScreen by 7", std::nullopt, nullptr },
        { "record not an object", teacher, Route::Group, R"(["g1","7"])", std::nullopt, nullptr },
        { "record nested too deep", teacher, Route::Group,
            R"({"activeGroup":"g1","msgSender":"7","action":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
            std::nullopt, nullptr },
    };
    for (const auto& c : cases) {
        // The share user is cleared each round, so a dropped command can be seen to store nothing.
        QVAccount::saveShareUserID("");
        posted.clear();
        auto senderBefore = manager->msgSender();
        // The command's own action is always startShareScreen; only the route and the record vary.
        auto text = InstantMessagingCommand { "startShareScreen", c.extra, c.sentAt }.text();
        if (c.route == Route::Group)
            c.from->sendToChannel(text);
        else
            c.from->sendToPeer("42", text);
        settle();

        if (c.expectedNotification) {
            ASSERT_EQ(posted.size(), 1u) << c.what;
            EXPECT_EQ(posted[0].name, c.expectedNotification) << c.what;
            EXPECT_EQ(posted[0].shareUser, c.from->userId()) << c.what << ": stored before posting";
            // An accepted command makes its real sender the manager's msgSender; a dropped one
            // leaves msgSender as it was.
            EXPECT_EQ(manager->msgSender(), c.from->userId()) << c.what;
        } else {
            EXPECT_TRUE(posted.empty()) << c.what;
            EXPECT_EQ(QVAccount::getShareUserID(), "") << c.what;
            EXPECT_EQ(manager->msgSender(), senderBefore) << c.what;
        }
    }
    // The case whose clock runs behind must not be dropped as late, and the rejection must be
    // logged with both ids in this wording.
    EXPECT_FALSE(log().contains("HX command dropped: delivered late"));
    EXPECT_TRUE(log().contains("HX command dropped: sender 9 is not a lesson participant sending as 7"));
}

TEST_F(HXWebIMManagerTest, ADelayOfNullIsNoDelayAndAnyOtherDelayDropsTheCommand)
{
    start();
    auto controller = platform::UserContentController::create();
    // Posts a raw message straight into the manager, as if the page had sent it on the command
    // handler. A discarded Json leaves the delay field out.
    auto post = [&](Json delay) {
        Json message { { "action", "startShareScreen" }, { "from", "7" },
            { "ext", { { "extra", recordText("g1", "7", "startShareScreen") } } } };
        if (!delay.is_discarded())
            message["delay"] = std::move(delay);
        QVAccount::saveShareUserID("");
        posted.clear();
        manager->didReceiveScriptMessage(*controller,
            platform::ScriptMessage { platform::instant_messaging::CommandHandlerName, Json { { "message", message } } });
    };
    // A null delay and a missing delay both count as a live command.
    for (Json delay : { Json(nullptr), Json(Json::value_t::discarded) }) {
        post(delay);
        ASSERT_EQ(posted.size(), 1u) << delay;
        EXPECT_EQ(posted[0].name, "Remote_User_Start_ShareScreen_Key");
    }
    // Any other delay value drops the command, whether it is a number, a string or 0.
    for (Json delay : { Json(1700000000000), Json("late"), Json(0) }) {
        post(delay);
        EXPECT_TRUE(posted.empty()) << delay;
    }
}

TEST_F(HXWebIMManagerTest, TheReportedActionDecidesWithTheRecordsSender)
{
    auto teacher = remote("7");
    start();
    // The command's action, not the action inside the record, picks the notification:
    // startShareScreen with a record saying stopShareScreen still posts the start notification.
    // Share actions store the sender as share user and mute actions store it as mute-all user.
    // userOnline stores neither, and an unknown action posts nothing.
    struct Case {
        const char* action;
        const char* recordAction;
        const char* notification;
        const char* storedShareUser;
        const char* storedMuteAllUser;
    } cases[] = {
        { "startShareScreen", "stopShareScreen", "Remote_User_Start_ShareScreen_Key", "7", "" },
        { "stopShareScreen", "stopShareScreen", "Remote_User_Stop_ShareScreen_Key", "7", "" },
        { "audioMuteAll", "audioMuteAll", "Audio_Mute_All_Key", "", "7" },
        { "audioUnmuteAll", "audioUnmuteAll", "Audio_UnMute_All_Key", "", "7" },
        { "userOnline", "userOnline", "User_Online_Key", "", "" },
        { "wave", "wave", nullptr, "", "" },
    };
    for (const auto& c : cases) {
        QVAccount::saveShareUserID("");
        QVAccount::saveMuteAllUserID("");
        posted.clear();
        teacher->sendToChannel(InstantMessagingCommand { c.action, recordText("g1", "7", c.recordAction), nowMillis() }.text());
        settle();

        if (c.notification) {
            ASSERT_EQ(posted.size(), 1u) << c.action;
            EXPECT_EQ(posted[0].name, c.notification);
            EXPECT_EQ(posted[0].shareUser, c.storedShareUser) << c.action;
            EXPECT_EQ(posted[0].muteAllUser, c.storedMuteAllUser) << c.action;
        } else {
            EXPECT_TRUE(posted.empty()) << c.action;
        }
        // msgSender follows the sender even for an unknown action.
        EXPECT_EQ(manager->msgSender(), "7") << c.action;
    }
    ASSERT_TRUE(log().contains("发送分享消息"));
    // The command is sent before posted is cleared. Nothing is delivered until settle, so only
    // this command's notification is counted.
    teacher->sendToChannel(InstantMessagingCommand { "userOnline", recordText("g1", "7", "userOnline"), nowMillis() }.text());
    posted.clear();
    settle();
    ASSERT_EQ(posted.size(), 1u);
    // The online notification carries the sender under userID.
    EXPECT_EQ(posted[0].info, (platform::NotificationInfo { { "userID", "7" } }));
}

TEST_F(HXWebIMManagerTest, ScriptTextKeepsIdsWithQuotesBackslashesAndLineSeparatorsIntact)
{
    // The ids contain quotes, backslashes, call text and the separators U+2028 and U+2029, all of
    // which must come through the script text unchanged.
    const std::string ownId = "4\"2\\\"); myMethdLogOut(\"\u2028";
    const std::string groupId = "g\\\"1\u2029";
    startLesson(ownId, groupId, { ownId, "7" });
    auto teacher = remote("7", groupId);
    start();

    EXPECT_TRUE(service().isOnline(kAppKey, ownId)) << "the page logged in under the exact id";
    EXPECT_TRUE(manager->hxSDKConnectStatus());
    auto received = receivedBy(*teacher);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].senderId, ownId);
    EXPECT_EQ(received[0].record, (Json { { "action", "userOnline" }, { "msgSender", ownId }, { "activeGroup", groupId } }));

    auto script = HXWebIMScript::call("myMethdSendHXWebIMCMDMessage", { "userOnline", groupId, ownId });
    EXPECT_EQ(script.find("\u2028"), std::string::npos);
    EXPECT_EQ(script.find("\u2029"), std::string::npos);
    EXPECT_NE(script.find("\\u2028"), std::string::npos);
    auto call = platform::ScriptCall::parse(script);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->arguments, (std::vector<std::string> { "userOnline", groupId, ownId }));
    // No arguments give empty parentheses, and a missing argument becomes an empty string.
    EXPECT_EQ(HXWebIMScript::call("myMethdLogOut", {}), "myMethdLogOut()");
    EXPECT_EQ(HXWebIMScript::call("f", { std::nullopt, "a" }), R"(f("", "a"))");
}

TEST_F(HXWebIMManagerTest, LeavingRemovesTheWebsiteDataLogsOutAndClearsTheState)
{
    start();
    // Loading the page leaves website data behind, which leaving must remove.
    ASSERT_FALSE(platform::WebsiteDataStore::defaultDataStore().records().empty());
    manager->sendCMDMessage(command("g1", "42", "audioMuteAll"));
    settle();
    ASSERT_TRUE(manager->hxSDKSendCMDStatus());

    // cleanHxInfo clears the sender and every flag at once; the log-out on the service takes
    // effect only after settling.
    manager->cleanHxInfo();
    EXPECT_EQ(manager->msgSender(), "");
    EXPECT_FALSE(manager->isNeedToSendMsg());
    EXPECT_FALSE(manager->hxSDKLoginStatus());
    EXPECT_FALSE(manager->hxSDKConnectStatus());
    EXPECT_FALSE(manager->hxSDKSendCMDStatus());
    EXPECT_TRUE(platform::WebsiteDataStore::defaultDataStore().records().empty());
    settle();
    EXPECT_FALSE(service().isOnline(kAppKey, "42"));
    EXPECT_TRUE(manager->wkWebView()) << "the page stays until the next room loads a new one";
}

TEST_F(HXWebIMManagerTest, StatusReportsSetTheFlagsAndReachTheCallback)
{
    auto controller = platform::UserContentController::create();
    // Sends a status report on the sendCMDMsgM handler, the way the page would.
    auto report = [&](Json message) {
        manager->didReceiveScriptMessage(*controller, { "sendCMDMsgM", Json { { "message", message } } });
    };
    // 2 sets the log-in flag and 3 clears it; 4 sets the send flag and 5 clears it; 1 clears the
    // connect flag. A numeric string such as "4" counts like the number.
    report(2);
    EXPECT_TRUE(manager->hxSDKLoginStatus());
    report("4");
    EXPECT_TRUE(manager->hxSDKSendCMDStatus());
    report(5);
    EXPECT_FALSE(manager->hxSDKSendCMDStatus());
    report(3);
    EXPECT_FALSE(manager->hxSDKLoginStatus());
    report(1);
    EXPECT_FALSE(manager->hxSDKConnectStatus());
    // Status 2 does not reach the callback, while 4, 5, 3 and 1 do, in order.
    EXPECT_EQ(callbacks, (std::vector<std::int64_t> { 4, 5, 3, 1 }));
    EXPECT_TRUE(log().contains("收到了JS发送的消息反馈 = 4"));

    // Reports without a status number change nothing (in particular they are
    // not taken for "connected").
    callbacks.clear();
    // Null, words, numbers outside the known statuses, fractions and objects are all ignored, as
    // are reports with no message field and reports on another handler.
    for (Json odd : { Json(), Json("connected"), Json(-1), Json(7), Json(0.5), Json::object() })
        report(odd);
    manager->didReceiveScriptMessage(*controller, { "sendCMDMsgM", Json::object() });
    manager->didReceiveScriptMessage(*controller, { "somethingElse", Json { { "message", 0 } } });
    EXPECT_FALSE(manager->hxSDKConnectStatus());
    EXPECT_TRUE(callbacks.empty());
}

} // namespace
