/*
 * Tests the instant-messaging web page against a simulated messaging service. The fixture loads
 * the page into a WebView, calls its global JavaScript functions by script, and records what the
 * page posts to two script message handlers, one carrying numeric statuses and one carrying
 * received commands. Remote users are simulated participants that join groups, send and receive.
 * Tests call settle after scripted calls so the run loop advances before the service, the
 * participants or the recorded statuses are checked.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtm/SimulatedMessagingParticipant.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "platform/web/InstantMessagingCommand.h"
#include "platform/web/InstantMessagingPage.h"
#include "platform/web/WebIMGroupDirectory.h"
#include "platform/web/WebView.h"
#include "tests/platform/web/WebTestSupport.h"
#include "tests/support/JoinedMessagingParticipant.h"
#include "tests/support/ProcessFixture.h"

#include <cmath>
#include <algorithm>
#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr const char* kAppKey = "org#lesson";
constexpr const char* kStatus = instant_messaging::StatusHandlerName;
constexpr const char* kCommands = instant_messaging::CommandHandlerName;

class InstantMessagingPageTest : public testsupport::ProcessFixture {
protected:
    // The handler is registered under both names before the view is created from the
    // configuration, so the page's first posts are recorded; user 42 is entered as a member of g1
    // so that logging in joins it.
    void SetUp() override
    {
        ProcessFixture::SetUp();
        WebViewConfiguration configuration;
        configuration.userContentController->addScriptMessageHandler(handler, kStatus);
        configuration.userContentController->addScriptMessageHandler(handler, kCommands);
        view = WebView::create({}, configuration);
        view->loadFileURL(Bundle::main().pathForResource("hxmsg", "html"));
        advance(0);
        WebIMGroupDirectory::shared().addMember(kAppKey, "g1", "42");
    }

    void call(const std::string& script) { view->evaluateJavaScript(script); }
    void settle() { advance(0.2); }
    void login()
    {
        // The third argument is the application key; another test passes an empty one to show a
        // log-in fails without it.
        call(std::string(R"(myMethdLogin("42", "pw", ")") + kAppKey + "\")");
        settle();
    }
    std::shared_ptr<SimulatedMessagingParticipant> remote(const std::string& id, const std::string& group = "g1")
    {
        return testsupport::joinedMessagingParticipant(kAppKey, id, group, [this] { settle(); });
    }
    // The run loop clock's wall time in seconds, rounded to whole milliseconds.
    std::int64_t nowMillis() const { return std::llround(RunLoop::main().clock().wallTime() * 1000); }
    SimulatedMessagingService& service() { return *SimulatedMessagingService::shared(); }
    std::vector<int> statuses() const { return handler->statuses(kStatus); }

    std::shared_ptr<webtest::RecordingHandler> handler { std::make_shared<webtest::RecordingHandler>() };
    std::shared_ptr<WebView> view;
};

TEST_F(InstantMessagingPageTest, LogsInJoinsTheUsersGroupsThenReportsConnected)
{
    // The teacher joins g1 before the page logs in, so it sees 42 join; the page reports 2 then 0
    // and the service keeps pw as 42's session token.
    auto teacher = remote("7");
    login();

    EXPECT_EQ(statuses(), (std::vector<int> { 2, 0 }));
    EXPECT_EQ(service().sessionToken(kAppKey, "42"), "pw");
    EXPECT_EQ(service().channelMembers(kAppKey, "g1"), (std::vector<std::string> { "7", "42" }));
    ASSERT_EQ(teacher->joinedMembers().size(), 1u);
}

TEST_F(InstantMessagingPageTest, SendsCommandsToItsGroupsAndToSingleUsers)
{
    auto teacher = remote("7");
    auto student = remote("9", "");
    login();
    // Drops what the log-in posted, so only the four sends' statuses remain.
    handler->messages.clear();

    call(R"(myMethdSendHXWebIMCMDMessage("audioMuteAll", "g1", "42"))");
    call(R"(myMethdSendHXWebIMCMDSingleMessage("audioUnmuteAll", "9", "42"))");
    // Of the four sends only the g1 command and the single one to 9 arrive; "nobody" reaches no
    // one, and 42 is not in g2.
    call(R"(myMethdSendHXWebIMCMDSingleMessage("audioUnmuteAll", "nobody", "42"))");
    call(R"(myMethdSendHXWebIMCMDMessage("audioMuteAll", "g2", "42"))");
    settle();

    ASSERT_EQ(teacher->received().size(), 1u);
    EXPECT_EQ(teacher->received()[0].senderId, "42");
    EXPECT_EQ(teacher->received()[0].channelId, "g1");
    auto command = InstantMessagingCommand::fromText(teacher->received()[0].text);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->action, "audioMuteAll");
    // The page fills extra with the action, the sender and a target, which is the group for a
    // group send and the recipient's id, 9, for a single one.
    EXPECT_EQ(parseJson(command->extra),
        (Json { { "action", "audioMuteAll" }, { "msgSender", "42" }, { "activeGroup", "g1" } }));

    ASSERT_EQ(student->received().size(), 1u);
    EXPECT_TRUE(student->received()[0].channelId.empty()) << "a single message goes peer to peer";
    auto single = InstantMessagingCommand::fromText(student->received()[0].text);
    ASSERT_TRUE(single);
    EXPECT_EQ(parseJson(single->extra)->at("activeGroup"), "9");

    // Not a member of g2 fails at once; the unreachable user fails when the service answers.
    auto reported = statuses();
    // Sorted because the immediate failure and the one reported on the service's answer need not
    // arrive in the order of the sends.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<int> { 4, 4, 5, 5 }));
    EXPECT_TRUE(log().contains("cannot send to group g2: not a member"));
}

TEST_F(InstantMessagingPageTest, ReceivedCommandsNameTheAuthenticatedSenderAndAreNeverLateByTheSendersClock)
{
    auto teacher = remote("7");
    // A sender whose clock runs an hour behind this machine's.
    auto beforeLogin = nowMillis() - 3600 * 1000;
    login();
    // The record claims sender 9, but the teacher, 7, sends it, and the page must name 7 in from.
    auto extra = R"({"action":"stopShareScreen","msgSender":"9","activeGroup":"g1"})";

    // Three commands, stamped now, unstamped and stamped an hour early, plus one plain text the
    // page must drop with a log line.
    teacher->sendToChannel(InstantMessagingCommand { "startShareScreen", extra, nowMillis() }.text());
    teacher->sendToPeer("42", InstantMessagingCommand { "audioMuteAll", extra, std::nullopt }.text());
    teacher->sendToChannel(InstantMessagingCommand { "audioMuteAll", extra, beforeLogin }.text());
    teacher->sendToChannel("hello, not a command");
    settle();

    auto bodies = handler->bodies(kCommands);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0],
        (Json { { "message",
            { { "action", "startShareScreen" }, { "from", "7" }, { "ext", { { "extra", extra } } } } } }))
        << "the page passes the record on untouched and names who really sent it";
    EXPECT_FALSE(bodies[1]["message"].contains("delay"));
    EXPECT_FALSE(bodies[2]["message"].contains("delay")) << "delivered live, so not late, whatever its stamp says";
    EXPECT_TRUE(log().contains("ignored a message from 7 that is not a command"));
}

TEST_F(InstantMessagingPageTest, ReportsFailedLogInsAndTheEndOfASession)
{
    // The service fails the next log-in, so the page reports 3; a log-in with an empty application
    // key also reports 3.
    service().setResultCode(SimulatedMessagingService::Operation::Login, RtmError::Failure);
    login();
    EXPECT_EQ(statuses(), std::vector<int> { 3 });
    call(R"(myMethdLogin("42", "pw", ""))");
    settle();
    EXPECT_EQ(statuses(), (std::vector<int> { 3, 3 })) << "no application key, no log-in";

    service().setResultCode(SimulatedMessagingService::Operation::Login, RtmError::Ok);
    handler->messages.clear();
    login();
    // The same user logging in elsewhere ends the page's session.
    auto impostor = remote("42", "");
    // After a good log-in (2, 0) another participant logging in as 42 makes the page report 1, and
    // a later send reports 5.
    EXPECT_EQ(statuses(), (std::vector<int> { 2, 0, 1 }));
    call(R"(myMethdSendHXWebIMCMDSingleMessage("userOnline", "7", "42"))");
    settle();
    EXPECT_EQ(statuses().back(), 5) << "nothing can be sent once the session ended";

    // The impostor logs out so 42 can log in again; myMethdLogOut then reports 1, takes 42 offline
    // and leaves g1 empty.
    impostor->logout();
    settle();
    handler->messages.clear();
    login();
    call("myMethdLogOut()");
    settle();
    EXPECT_EQ(statuses(), (std::vector<int> { 2, 0, 1 }));
    EXPECT_FALSE(service().isOnline(kAppKey, "42"));
    EXPECT_TRUE(service().channelMembers(kAppKey, "g1").empty());
}

TEST_F(InstantMessagingPageTest, ALogInThatReplacesAnotherOneStillUnderWayReportsOnce)
{
    // Both log-ins start before the run loop advances; the second replaces the first, and a single
    // 2, 0 pair is reported.
    call(std::string(R"(myMethdLogin("42", "pw", ")") + kAppKey + "\")");
    call(std::string(R"(myMethdLogin("42", "pw", ")") + kAppKey + "\")");
    settle();
    EXPECT_EQ(statuses(), (std::vector<int> { 2, 0 }));
    EXPECT_TRUE(service().isOnline(kAppKey, "42"));

    // Leaving the page ends its session.
    view.reset();
    // Checked right after the reset with no settle, so the session must end as the view is
    // destroyed.
    EXPECT_FALSE(service().isOnline(kAppKey, "42"));
}

} // namespace
