// A lesson whose servers are stopped and started again while its clients
// run: the lesson service, the broker (with new passwords, as each run of
// the service makes them) and the media server. The student is this
// process; the teacher is a participant program of its own.
#include "app/LayoutRegistrations.h"
#include "app/LessonNetworkBackends.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/UIDriver.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "services/api/TimedMessage.h"
#include "tests/net/ParticipantProcess.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/net/LessonServers.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace platform;

namespace {

class LessonServersRestartTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        ui.emplace();
        ui->setScreens({ { 0, 0, 1440, 900 } });
        registerApplicationLayouts();
        Application::shared().finishLaunching();
        LessonNetworkBackends::install(linkedServerBackendMakers());
        ASSERT_NO_FATAL_FAILURE(startService(0));
        testsupport::LessonServers::Settings settings;
        settings.mediaSessionTimeout = testsupport::JanusServer::kLessonSessionTimeout;
        ASSERT_TRUE(servers.start(*service, settings)) << servers.error();
        LessonServiceAddress::setBaseUrl(service->baseUrl());
        QVRequestModel::sharedInstance()->setTimeoutInterval(5);
        QVHttpClient::sharedInstance()->setSynchronousTimeout(5);
        TimedMessage::setPresenter([this](const std::string& text, double) { shown.push_back(text); });
    }
    void TearDown() override
    {
        teacher.reset();
        room.reset();
        ui.reset();
        ProcessFixture::TearDown();
        servers = {};
        service.reset();
    }

    // A lesson service of its own run: messaging tokens made anew.
    void startService(int port)
    {
        service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        ASSERT_TRUE(service->start(port)) << "the lesson service cannot listen on port " << port;
    }

    // Lets the lesson run, in real time and on the manual clock alike.
    bool runUntil(const std::function<bool()>& done, double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            waitUntil(done, 0.05);
            advance(0.05);
            ui->settle();
        }
        return true;
    }

    void startTeacher()
    {
        teacher = std::make_unique<testsupport::ParticipantProcess>(LESSON_PARTICIPANT_PROGRAM,
            std::vector<std::string> { "--lesson-service", service->baseUrl(), "--code", "732001" }, tempDir());
        std::optional<std::string> ready;
        runUntil(
            [&] {
                if (!ready)
                    ready = teacher->readLine(0.02);
                return ready.has_value();
            },
            30);
        ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)") << "\n" << teacher->logTail();
    }

    void joinAsStudent()
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode("732010", [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(runUntil([&] { return taken.has_value(); }, 20));
        ASSERT_TRUE(*taken);
        room = std::dynamic_pointer_cast<CRWindowController>(testsupport::openRoom(testsupport::RoomKind::Classroom));
        ASSERT_TRUE(room);
    }

    // The teacher's mute-all reaches the student. A message sent before the
    // student has subscribed again is lost, and a mute-all in force is not
    // sent twice: so a try that goes unheard is undone and made again.
    bool muteAllReachesTheStudent(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        bool pressed = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (pressed)
                teacher->command("press allUnmuteBtn");
            if (teacher->command("press allMuteBtn") != "ok")
                return false;
            pressed = true;
            if (runUntil([&] { return room->ybVC()->remoteMuteMsgStatus(); }, 2))
                return true;
        }
        return false;
    }

    std::optional<UIDriver> ui;
    std::unique_ptr<lessonservice::LessonService> service;
    testsupport::LessonServers servers;
    std::unique_ptr<testsupport::ParticipantProcess> teacher;
    std::shared_ptr<CRWindowController> room;
    std::vector<std::string> shown;
};

// While the servers are down the student is told; once they are back (the
// broker refusing the old passwords) both clients take fresh accesses, and
// the teacher's mute-all reaches the student again. The time it takes is
// printed.
TEST_F(LessonServersRestartTest, AClientThatOutlivesItsServersIsToldAndIsBackInTheLessonsMessaging)
{
    ASSERT_NO_FATAL_FAILURE(startTeacher());
    ASSERT_NO_FATAL_FAILURE(joinAsStudent());
    ASSERT_TRUE(runUntil([&] { return log().contains("join success"); }, 20));
    ASSERT_TRUE(muteAllReachesTheStudent(20)) << "the lesson's messaging never worked\n" << teacher->logTail();
    teacher->command("press allUnmuteBtn");
    ASSERT_TRUE(runUntil([&] { return !room->ybVC()->remoteMuteMsgStatus(); }, 10));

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
    ASSERT_TRUE(muteAllReachesTheStudent(60)) << "teacher:\n" << teacher->logTail() << "\nstudent:\n" << studentLog();
    std::cout << "servers back to the teacher's mute-all reaching the student: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count() << " s" << std::endl;
    EXPECT_TRUE(log().contains("messaging: asking the lesson service for a fresh access")
        || log().contains("taking a fresh lesson access"))
        << studentLog();
}

} // namespace
