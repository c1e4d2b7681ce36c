// One login on two computers: the program that started the lesson last
// holds it. When the newer program logs in to the lesson's messaging, the
// older one's session ends; it asks the lesson service, which refuses its
// access, and every room then leaves the lesson by its own road out and
// tells the user why. A messaging session ended without a newer start of
// the lesson (the service still answers this program) leaves the room open.
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/net/HttpTransfer.h"
#include "platform/rtm/SimulatedMessagingParticipant.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/AgoraRtmManager.h"
#include "tests/rooms/support/EveryRoomFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace platform;
using roomtest::RoomCase;
using testsupport::RoomKind;

namespace {

class LessonOpenedElsewhereTest : public roomtest::EveryRoomFixture {
protected:
    void SetUp() override
    {
        EveryRoomFixture::SetUp();
        TimedMessage::setPresenter([this](const std::string& text, double) { m_shown.push_back(text); });
    }
    void TearDown() override
    {
        m_otherProgram.reset();
        EveryRoomFixture::TearDown();
    }

    // Opens the room and waits until its messaging is in the lesson's channel.
    std::shared_ptr<Window> openInTheLesson(const RoomCase& room)
    {
        auto window = openAs(room);
        return window && runUntil([] { return AgoraRtmManager::shareInstance()->joinChannelSuccess(); }) ? window : nullptr;
    }
    // Another program of the same login starts the lesson.
    void startTheLessonElsewhere()
    {
        Json body { { "meeting_id", QVAccount::getMeetingID().value_or("") },
            { "token", service().issueLoginToken(QVAccount::getUserID().value_or("")) } };
        auto answer = HttpTransfer::perform({ service().baseUrl() + "Meeting/userAccess", HttpMethod::Post,
            { { "Content-Type", "application/json" } }, body.dump(), 10 });
        ASSERT_EQ(parseJson(answer.body).value_or(Json()).value("code", -1), 0) << answer.body;
    }
    // Another program logs in to the messaging as this user.
    void logInToTheMessagingElsewhere()
    {
        m_otherProgram = SimulatedMessagingParticipant::create(
            QVConfigManager::shareInstance()->agoraAppId().value_or(""), QVAccount::getUserID().value_or(""));
        m_otherProgram->login();
    }
    // Runs the lesson (the loop, and its clock in steps) until `done` holds.
    bool runUntil(const std::function<bool()>& done)
    {
        return waitUntil([&] {
            advance(0.1);
            ui().settle();
            return done();
        });
    }
    bool told() const
    {
        return std::count(m_shown.begin(), m_shown.end(), localized("OVERLAY_MSG_LESSON_OPENED_ELSEWHERE")) == 1;
    }
    static std::string logNameOf(RoomKind kind)
    {
        return kind == RoomKind::Classroom ? "classroom" : kind == RoomKind::SmallClass ? "small class" : "one-to-one room";
    }

    std::vector<std::string> m_shown;

private:
    std::shared_ptr<SimulatedMessagingParticipant> m_otherProgram;
};

TEST_P(LessonOpenedElsewhereTest, TheOlderProgramLeavesTheLessonAndSaysWhy)
{
    auto window = openInTheLesson(GetParam());
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isVisible());

    ASSERT_NO_FATAL_FAILURE(startTheLessonElsewhere());
    logInToTheMessagingElsewhere();
    EXPECT_TRUE(runUntil([&] { return !window->isVisible(); })) << "the room stayed open";
    EXPECT_TRUE(log().contains(logNameOf(GetParam().kind) + ": this login holds the lesson on another computer now"));
    EXPECT_TRUE(told()) << testing::PrintToString(m_shown);
    EXPECT_EQ(QVAccount::getToken(), "") << "the lesson is left as at its end";
}

INSTANTIATE_TEST_SUITE_P(EveryRoom, LessonOpenedElsewhereTest,
    ::testing::Values(RoomCase { "Classroom", RoomKind::Classroom, "732001" },
        RoomCase { "SmallClass", RoomKind::SmallClass, "732001" },
        RoomCase { "OneToOne", RoomKind::OneToOne, "732101" }),
    [](const ::testing::TestParamInfo<RoomCase>& info) { return std::string(info.param.name); });

// Without a newer start (the other program only logged in to the
// messaging, or the service remembers no start since it started again) this
// program holds the lesson still: it stays, and its messaging session is
// not made again, so that the two programs never take it from each other in
// turn.
class LessonNotOpenedElsewhereTest : public LessonOpenedElsewhereTest { };

TEST_F(LessonNotOpenedElsewhereTest, AnEndedMessagingSessionAloneLeavesTheRoomOpen)
{
    auto window = openInTheLesson(RoomCase { "Classroom", RoomKind::Classroom, "732001" });
    ASSERT_TRUE(window);
    auto accesses = [&] { return service().bodiesFor("Meeting/userAccess").size(); };
    auto before = accesses();
    log().clear();
    logInToTheMessagingElsewhere();
    // The service's answer: this program holds the lesson still.
    ASSERT_TRUE(runUntil([&] { return log().contains(R"("msg":"success")"); })) << log().joined();
    for (double waited = 0; waited < AgoraRtmManager::kLongestRetrySeconds; waited += 1)
        advance(1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(told());
    EXPECT_FALSE(log().contains("login success")) << "the session was made again";
    EXPECT_EQ(accesses(), before + 1) << "asked once";
}

} // namespace
