/*
 * Drives a messaging web page against a real broker. MqttPageTest loads the page in a WebView
 * whose status and command messages land in one recording handler. It enters two users in one
 * group, calls the page's JavaScript log-in and send functions, and checks what a BrokerUser in
 * that group sees and sends back. LessonTokensOnTheBrokerTest starts its own broker that accepts
 * only the messaging tokens the lesson service's answers hold, and logs users in with them.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/rtm/RtmTypes.h"
#include "platform/web/InstantMessagingCommand.h"
#include "platform/web/InstantMessagingContract.h"
#include "platform/web/WebIMGroupDirectory.h"
#include "platform/web/WebView.h"
#include "tests/platform/rtm_mqtt/MqttFixture.h"
#include "tests/platform/web/WebTestSupport.h"
#include "tools/lesson-service/LessonAnswers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace platform;
using mqtttest::kApp;

namespace {

constexpr const char* kGroup = "group-9001";
constexpr const char* kStatus = instant_messaging::StatusHandlerName;
constexpr const char* kCommands = instant_messaging::CommandHandlerName;

class MqttPageTest : public mqtttest::MqttFixture {
protected:
    void SetUp() override
    {
        MqttFixture::SetUp();
        WebViewConfiguration configuration;
        // One handler records both names, so statuses() and bodies(kCommands) split its records by
        // handler name.
        configuration.userContentController->addScriptMessageHandler(handler, kStatus);
        configuration.userContentController->addScriptMessageHandler(handler, kCommands);
        view = WebView::create({}, configuration);
        view->loadFileURL(Bundle::main().pathForResource("hxmsg", "html"));
        advance(0);
        // The group's id doubles as the channel the student joins in the tests, so both users
        // belong to it.
        WebIMGroupDirectory::shared().addMember(kApp, kGroup, "1001");
        WebIMGroupDirectory::shared().addMember(kApp, kGroup, "1010");
    }
    void TearDown() override
    {
        // The view goes first, while everything the fixture set up is still there.
        view.reset();
        MqttFixture::TearDown();
    }
    std::vector<int> statuses() const { return handler->statuses(kStatus); }
    // Wall time in seconds, in rounded milliseconds: 12.3456 s gives 12346.
    std::int64_t nowMillis() const { return std::llround(RunLoop::main().clock().wallTime() * 1000); }

    std::shared_ptr<webtest::RecordingHandler> handler { std::make_shared<webtest::RecordingHandler>() };
    std::shared_ptr<WebView> view;
};

TEST_F(MqttPageTest, ThePageLogsInWithTheUsersOwnTokenAndExchangesGroupCommandsOverTheBroker)
{
    auto student = loggedIn("1010", kGroup);
    view->evaluateJavaScript(R"(myMethdLogin("1001", "token-1001", "sample#im-app-key"))");
    ASSERT_TRUE(waitFor([&] { return statuses().size() >= 2; }));
    // Exactly these two statuses, in this order, and nothing else.
    EXPECT_EQ(statuses(), (std::vector<int> { 2, 0 }));
    // Seeing 1001 join tells the test that the page joined the group's channel.
    ASSERT_TRUE(waitFor([&] { return student->joined.size() == 1; }));
    EXPECT_EQ(student->joined[0], "1001");

    view->evaluateJavaScript(R"(myMethdSendHXWebIMCMDMessage("audioMuteAll", "group-9001", "1001"))");
    ASSERT_TRUE(waitFor([&] { return !student->received.empty(); }));
    EXPECT_EQ(student->received[0].senderId, "1001");
    auto sent = InstantMessagingCommand::fromText(student->received[0].text);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->action, "audioMuteAll");

    auto extra = R"({"action":"startShareScreen","msgSender":"1010","activeGroup":"group-9001"})";
    // The command's extra text names a sender, but the page must not take the sender from it.
    student->sendToChannel(InstantMessagingCommand { "startShareScreen", extra, nowMillis() }.text());
    ASSERT_TRUE(waitFor([&] { return !handler->bodies(kCommands).empty(); }));
    auto received = handler->bodies(kCommands)[0].at("message");
    EXPECT_EQ(received.at("action"), "startShareScreen");
    EXPECT_EQ(received.at("from"), "1010") << "the sender the broker vouches for";
    // The command is stamped with the current time, so no delay key is expected.
    EXPECT_FALSE(received.contains("delay"));
}

TEST_F(MqttPageTest, ThePageReportsAFailedLogInForAnotherUsersToken)
{
    // 1010's token for user 1001: the broker refuses it, and the page reports a single status.
    view->evaluateJavaScript(R"(myMethdLogin("1001", "token-1010", "sample#im-app-key"))");
    ASSERT_TRUE(waitFor([&] { return !statuses().empty(); }));
    EXPECT_EQ(statuses(), (std::vector<int> { 3 }));
}

// The lesson service's tokens are what the broker checks: the token a
// lesson access answers logs its own user in, and nobody else.
class LessonTokensOnTheBrokerTest : public testsupport::ProcessFixture { };

TEST_F(LessonTokensOnTheBrokerTest, TheTokenALessonAccessAnswersLogsInItsOwnUserOnly)
{
    std::string error;
    // Two access codes for users 11 and 12 in meeting 700, whose own messaging token is "shared".
    auto lesson = lessonservice::LessonFile::parse(R"({
        "codes": {"5001": {"user_id": "11", "token": "tok-11", "meeting_id": "700"},
                  "5002": {"user_id": "12", "token": "tok-12", "meeting_id": "700"}},
        "meetings": {"700": {"rtm_token": "shared", "user_list": [{"uid": "11"}, {"uid": "12"}]}}
    })", error);
    ASSERT_TRUE(lesson) << error;
    lessonservice::LessonAnswers answers(*lesson, 0);
    // The messaging token the lesson access answers to the user a login token was handed to.
    auto tokenFor = [&](const char* userId) {
        // Issues a log-in token for the user, asks for that user's access to meeting 700 with it,
        // and takes the messaging token from the answer.
        auto answer = answers.answer("Meeting/userAccess", std::string(R"({"meeting_id": "700", "token": ")") + answers.issueLoginToken(userId, 0) + "\"}", 0);
        return answer->at("data").at("rtm_token").get<std::string>();
    };
    // This broker knows only the messaging tokens that the answers hold.
    testsupport::MosquittoBroker broker(answers.messagingTokens().all());
    ASSERT_TRUE(broker.start()) << broker.error();
    RtmBackend::setCurrent(std::make_shared<MqttRtmBackend>(BrokerAddress { broker.host(), broker.port(), false }));

    struct Case {
        const char* userId;
        std::string token;
        // Each case pairs a user with a token. Only the token answered for that user logs in: 11's
        // token fails for 12, and so does the meeting's shared token.
        int result;
    } cases[] = {
        { "11", tokenFor("11"), RtmError::Ok },
        { "12", tokenFor("11"), RtmError::LoginRejected },
        { "12", "shared", RtmError::LoginRejected },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId + (" with " + c.token));
        auto user = mqtttest::BrokerUser::create("app", c.userId);
        user->login(c.token);
        ASSERT_TRUE(waitUntil([&] { return !user->results.empty(); }));
        EXPECT_EQ(user->results[0], c.result);
    }
}

} // namespace
