/*
 * Builds a student-side test environment in order: a headless UI with one screen, the
 * application's layouts, network backends that reach real linked servers, a lesson service, and
 * then the broker and media servers started against that service. Client requests are pointed at
 * the service's base URL with 5-second timeouts. Tests start the teacher's separate program, join
 * as the student here, and wait with runUntil, which alternates real waiting with the manual clock
 * and UI settling. TearDown releases the teacher and the room before the UI, and the servers
 * before the service.
 */
#include "tests/net/ClassroomOverServersFixture.h"

#include "app/LayoutRegistrations.h"
#include "platform/ui/Application.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include <unistd.h>

namespace testsupport {

using namespace platform;

void ClassroomOverServersFixture::SetUp()
{
    ProcessFixture::SetUp();
    ui.emplace();
    ui->setScreens({ Rect { 0, 0, 1440, 900 } });
    registerApplicationLayouts();
    Application::shared().finishLaunching();
    media = LessonNetworkBackends::install(linkedServerBackendMakers());

    // ASSERT_NO_FATAL_FAILURE ends SetUp when startService failed an assertion, rather than going
    // on to start the servers without a listening service.
    ASSERT_NO_FATAL_FAILURE(startService(0));
    LessonServers::Settings settings;
    settings.mediaSessionTimeout = JanusServer::kLessonSessionTimeout;
    if (mediaTokenLifetime)
        settings.mediaTokenLifetimeSeconds = *mediaTokenLifetime;
    ASSERT_TRUE(servers.start(*service, settings)) << servers.error();
    LessonServiceAddress::setBaseUrl(service->baseUrl());
    QVRequestModel::sharedInstance()->setTimeoutInterval(5);
    QVHttpClient::sharedInstance()->setSynchronousTimeout(5);
}

void ClassroomOverServersFixture::TearDown()
{
    teacher.reset();
    room.reset();
    ui.reset();
    ProcessFixture::TearDown();
    // Assigning a fresh LessonServers replaces the running one before the service it was started
    // against is destroyed.
    servers = {};
    service.reset();
    if (!m_loginTokensFile.empty())
        std::filesystem::remove(m_loginTokensFile);
}

void ClassroomOverServersFixture::startService(int port)
{
    auto lessons = RoomLessons::load();
    // When set, the small-class meeting's start delay is overridden before the service is built.
    if (lessonStartsIn)
        lessons.meetings[RoomLessons::SmallClassMeeting]["start_in_seconds"] = *lessonStartsIn;
    service = std::make_unique<lessonservice::LessonService>(std::move(lessons));
    // A service started again still knows the clients logged in before.
    if (m_loginTokensFile.empty())
        m_loginTokensFile = std::filesystem::temp_directory_path()
            / ("classroom-login-tokens-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::string error;
    ASSERT_TRUE(service->keepLoginTokensIn(m_loginTokensFile, error)) << error;
    ASSERT_TRUE(service->start(port)) << "the lesson service cannot listen on port " << port;
}

bool ClassroomOverServersFixture::runUntil(const std::function<bool()>& done, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // done is always checked at least once, so a condition that already holds returns true even
    // with zero seconds. The deadline is checked only between rounds, so a call can overrun by one
    // round. Each round waits up to 0.05 s of real time, advances the manual clock by 0.05 s and
    // settles the UI.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        waitUntil(done, 0.05);
        advance(0.05);
        ui->settle();
    }
    return true;
}

void ClassroomOverServersFixture::startTeacher(const std::string& code, const std::filesystem::path& folder)
{
    // Any earlier teacher process is released before a new one starts.
    teacher.reset();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    teacher = std::make_unique<ParticipantProcess>(LESSON_PARTICIPANT_PROGRAM,
        std::vector<std::string> { "--lesson-service", service->baseUrl(), "--code", code },
        folder.empty() ? tempDir() : folder);
    std::optional<std::string> ready;
    runUntil(
        [&] {
            // Only the first line the program prints is kept, and up to 30 seconds are given for
            // it. It must begin with "ready ", and otherwise the failure shows that line and the
            // program's log tail.
            if (!ready)
                ready = teacher->readLine(0.02);
            return ready.has_value();
        },
        30);
    ASSERT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)") << "\n" << teacher->logTail();
}

void ClassroomOverServersFixture::joinAsStudent(const std::string& code)
{
    std::optional<bool> taken;
    takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
    // Waits for the access callback with runUntil's default of 20 seconds, then requires it to
    // have succeeded before opening the classroom.
    ASSERT_TRUE(runUntil([&] { return taken.has_value(); }));
    ASSERT_TRUE(*taken);
    room = std::dynamic_pointer_cast<CRWindowController>(openRoom(RoomKind::Classroom));
    ASSERT_TRUE(room);
}

bool ClassroomOverServersFixture::teachersMuteAllReachesTheStudent(int attempts)
{
    // Only later attempts press unmute first. A press that is not answered "ok" is recorded as a
    // failure, but the attempt still waits its 3 seconds. Ten attempts can therefore take about 30
    // seconds or more before giving up.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            teacher->command("press allUnmuteBtn");
        EXPECT_EQ(teacher->command("press allMuteBtn"), "ok") << teacher->logTail();
        if (runUntil([&] { return controller()->remoteMuteMsgStatus(); }, 3))
            return true;
    }
    return false;
}

} // namespace testsupport
