// A lesson whose servers are stopped and started again while its clients
// run: the lesson service, the broker (with new passwords, as each run of
// the service makes them) and the media server. The student is this
// process; the teacher is a participant program of its own.
#include "platform/foundation/Localization.h"
#include "services/api/TimedMessage.h"
#include "tests/net/ClassroomOverServersFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

using namespace platform;

namespace {

class LessonServersRestartTest : public testsupport::ClassroomOverServersFixture {
protected:
    void SetUp() override
    {
        ClassroomOverServersFixture::SetUp();
        TimedMessage::setPresenter([this](const std::string& text, double) { shown.push_back(text); });
    }

    std::vector<std::string> shown;
};

// While the servers are down the student is told; once they are back (the
// broker refusing the old passwords) both clients take fresh accesses, and
// the teacher's mute-all reaches the student again. The time it takes is
// printed.
TEST_F(LessonServersRestartTest, AClientThatOutlivesItsServersIsToldAndIsBackInTheLessonsMessaging)
{
    ASSERT_NO_FATAL_FAILURE(startTeacher("732001"));
    ASSERT_NO_FATAL_FAILURE(joinAsStudent("732010"));
    ASSERT_TRUE(runUntil([&] { return log().contains("join success"); }, 20));
    ASSERT_TRUE(teachersMuteAllReachesTheStudent(7)) << "the lesson's messaging never worked\n" << teacher->logTail();
    teacher->command("press allUnmuteBtn");
    ASSERT_TRUE(runUntil([&] { return !controller()->remoteMuteMsgStatus(); }, 10));

    int port = service->port();
    service.reset();
    servers.stop();
    auto down = localized("OVERLAY_MSG_MESSAGING_RECONNECTING");
    EXPECT_TRUE(runUntil([&] { return std::find(shown.begin(), shown.end(), down) != shown.end(); }, 20))
        << "nothing told the student that the lesson's messaging is down";

    ASSERT_NO_FATAL_FAILURE(startService(port));
    ASSERT_TRUE(servers.startAgain(*service)) << servers.error();
    auto back = std::chrono::steady_clock::now();
    auto studentLog = [&] {
        auto text = log().joined();
        return text.substr(text.size() > 4000 ? text.size() - 4000 : 0);
    };
    ASSERT_TRUE(teachersMuteAllReachesTheStudent(20)) << "teacher:\n" << teacher->logTail() << "\nstudent:\n" << studentLog();
    std::cout << "servers back to the teacher's mute-all reaching the student: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count() << " s" << std::endl;
    EXPECT_TRUE(log().contains("messaging: asking the lesson service for a fresh access")
        || log().contains("taking a fresh lesson access"))
        << studentLog();
}

} // namespace
