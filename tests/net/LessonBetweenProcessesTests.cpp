// A lesson held between two processes through a real message broker and
// media server: the teacher is a participant program of its own, driven on
// its input; the student is this process, and what it sees is read from
// what its room window draws.
#include "app/LayoutRegistrations.h"
#include "app/LessonNetworkBackends.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/net/ParticipantProcess.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ViewLookup.h"
#include "tests/support/net/JanusServer.h"
#include "tests/support/net/MosquittoBroker.h"
#include "tools/lesson-service/LessonService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

using namespace platform;

namespace {

const Rect kScreen { 0, 0, 1440, 900 };

// The camera test pattern's seven bars, as the pattern draws them.
constexpr std::uint32_t kBarColours[] = { 0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0 };

bool near(std::uint32_t pixel, std::uint32_t colour, int tolerance)
{
    for (int shift : { 0, 8, 16 }) {
        int a = static_cast<int>((pixel >> shift) & 0xFF);
        int b = static_cast<int>((colour >> shift) & 0xFF);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

class LessonBetweenProcessesTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        ui.emplace();
        ui->setScreens({ kScreen });
        registerApplicationLayouts();
        Application::shared().finishLaunching();
        LessonNetworkBackends::install(linkedServerBackendMakers());

        service = std::make_unique<lessonservice::LessonService>(testsupport::RoomLessons::load());
        broker = std::make_unique<testsupport::MosquittoBroker>(service->messagingTokens().all());
        ASSERT_TRUE(broker->start()) << broker->error();
        sfu = std::make_unique<testsupport::JanusServer>(testsupport::JanusServer::Access::LessonService);
        ASSERT_TRUE(sfu->isRunning()) << sfu->log();
        service->setServerAddresses("mqtt://127.0.0.1:" + std::to_string(broker->port()), sfu->url());
        service->setMediaRooms(std::make_shared<lessonservice::MediaRooms>(
            lessonservice::MediaRooms::Settings { sfu->adminUrl(), sfu->adminSecret(), sfu->roomAdminKey() }));
        ASSERT_TRUE(service->start(0));
        LessonServiceAddress::setBaseUrl(service->baseUrl());
        QVRequestModel::sharedInstance()->setTimeoutInterval(5);
        QVHttpClient::sharedInstance()->setSynchronousTimeout(5);
    }
    void TearDown() override
    {
        teacher.reset();
        room.reset();
        ui.reset();
        ProcessFixture::TearDown();
        sfu.reset();
        broker.reset();
        service.reset();
    }

    // Lets the lesson run, in real time and on the manual clock alike, until
    // `done` holds or `seconds` have passed.
    bool runUntil(const std::function<bool()>& done, double seconds = 20)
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

    void startTeacher(const std::string& code)
    {
        teacher = std::make_unique<testsupport::ParticipantProcess>(LESSON_PARTICIPANT_PROGRAM,
            std::vector<std::string> { "--lesson-service", service->baseUrl(), "--code", code }, tempDir());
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
    // Sends a command to the teacher while this side's lesson goes on.
    void tell(const std::string& command)
    {
        SCOPED_TRACE(command);
        std::string sent = command;
        ASSERT_EQ(teacher->command(sent, 30), "ok") << teacher->logTail();
        runUntil([] { return false; }, 0.3);
    }

    void joinAsStudent(const std::string& code)
    {
        std::optional<bool> taken;
        testsupport::takeLessonAccessByCode(code, [&](bool succeeded) { taken = succeeded; });
        ASSERT_TRUE(runUntil([&] { return taken.has_value(); }));
        ASSERT_TRUE(*taken);
        room = std::dynamic_pointer_cast<CRWindowController>(testsupport::openRoom(testsupport::RoomKind::Classroom));
        ASSERT_TRUE(room);
    }

    // The student leaves by the bar's leave button and confirms.
    void leaveAsStudent()
    {
        auto bar = controller()->existingVideoView()->controlBar();
        ASSERT_EQ(testsupport::pressButton(*ui, bar, "finishClassBtn"), testsupport::PressResult::Pressed);
        ui->settle();
        ASSERT_TRUE(ui->answerSheet(*room->window(), ModalResponse::FirstButton));
        runUntil([&] { return !room->window()->isVisible(); }, 5);
        ASSERT_FALSE(room->window()->isVisible());
    }

    std::shared_ptr<CRViewController> controller() const { return room->ybVC(); }
    std::shared_ptr<CRUserVideoStream> tile(const std::string& user) const
    {
        auto area = controller()->existingVideoView();
        return area ? area->tileFor(user) : nullptr;
    }
    // The student's room window as drawn now.
    std::shared_ptr<Image> picture()
    {
        auto path = tempDir() / "student-room.png";
        if (!renderWindowToPng(*room->window(), path))
            return nullptr;
        return Image::fromFile(path);
    }
    // How many of the test pattern's bars show in `view`'s part of the picture.
    int barsShownIn(const View& view)
    {
        auto image = picture();
        if (!image)
            return 0;
        Rect frame = view.convertRectToView(view.bounds(), nullptr);
        int top = static_cast<int>(room->window()->contentView()->bounds().height() - frame.maxY());
        int shown = 0;
        for (auto colour : kBarColours) {
            int count = 0;
            for (int y = top; y < top + static_cast<int>(frame.height()); y += 2)
                for (int x = static_cast<int>(frame.x()); x < static_cast<int>(frame.maxX()); x += 2)
                    count += near(image->pixelAt(x, y), colour, 48);
            shown += count > 20;
        }
        return shown;
    }
    // Pixels of the whiteboard's red pen in the whole room window.
    int redPixels()
    {
        auto image = picture();
        if (!image)
            return -1;
        int count = 0;
        for (int y = 0; y < static_cast<int>(image->size().height); ++y)
            for (int x = 0; x < static_cast<int>(image->size().width); ++x) {
                auto pixel = image->pixelAt(x, y);
                count += ((pixel >> 16) & 0xFF) > 170 && ((pixel >> 8) & 0xFF) < 90 && (pixel & 0xFF) < 90;
            }
        return count;
    }

    std::optional<UIDriver> ui;
    std::unique_ptr<lessonservice::LessonService> service;
    std::unique_ptr<testsupport::MosquittoBroker> broker;
    std::unique_ptr<testsupport::JanusServer> sfu;
    std::unique_ptr<testsupport::ParticipantProcess> teacher;
    std::shared_ptr<CRWindowController> room;
};

TEST_F(LessonBetweenProcessesTest, TheStudentSeesTheTeachersCameraIsHeldByHisMuteAllAndSeesHisStrokeOnTheShare)
{
    startTeacher("732001");
    joinAsStudent("732010");

    // The teacher's camera, through the media server, in his tile.
    ASSERT_TRUE(runUntil([&] { return tile("2001") && barsShownIn(*tile("2001")) >= 5; }, 30))
        << "the teacher's tile never showed his camera\n" << teacher->logTail();

    // His mute-all, through the broker, holds the student's microphone.
    auto microphone = [&] { return controller()->existingVideoView()->controlBar()->buttonMute(); };
    ASSERT_TRUE(microphone()->customStatus()) << "the microphone starts on";
    tell("press allMuteBtn");
    EXPECT_TRUE(runUntil([&] { return controller()->remoteMuteMsgStatus() && !microphone()->customStatus(); }))
        << "the mute-all never held the microphone";
    EXPECT_FALSE(microphone()->customEnable()) << "held: the student cannot switch it back on";

    // He shares his screen, opens the whiteboard over it and draws one stroke.
    tell("press shareScreenBtn");
    tell("answer");
    tell("wait 1");
    tell("press baibanBtn");
    ASSERT_TRUE(runUntil([&] { return barsShownIn(*tile("2001")) <= 2; }, 20))
        << "the shared screen never replaced the teacher's camera";
    runUntil([] { return false; }, 2);
    int before = redPixels();
    tell("drag 200 356 500 476");
    EXPECT_TRUE(runUntil([&] { return redPixels() > before + 300; }, 20))
        << "the stroke never showed in the shared picture (red pixels before: " << before << ")";

    // The student leaves: the teacher's room lets him go.
    ASSERT_EQ(teacher->command("online"), "ok 2001 2010");
    leaveAsStudent();
    std::string online;
    for (int i = 0; i < 100 && online != "ok 2001"; ++i) {
        online = teacher->command("online");
        runUntil([] { return false; }, 0.1);
    }
    EXPECT_EQ(online, "ok 2001") << teacher->logTail();
}

TEST_F(LessonBetweenProcessesTest, TheBrokerGoingAwayIsReportedAndTheLessonGoesOnWhenItComesBack)
{
    startTeacher("732001");
    joinAsStudent("732010");
    // In the lesson: logged in and in the room's channel.
    ASSERT_TRUE(runUntil([&] { return log().contains("join success"); }));

    broker->stop();
    EXPECT_TRUE(runUntil([&] { return log().contains("messaging: lost the broker"); }))
        << "the student's client never noticed";
    ASSERT_TRUE(broker->start()) << broker->error();
    ASSERT_TRUE(runUntil(
        [&] {
            return log().contains("messaging: connected again as 2010")
                && teacher->logTail().find("messaging: connected again as 2001") != std::string::npos;
        },
        60))
        << "both clients are back on the broker\nteacher:\n" << teacher->logTail();

    // The teacher's mute-all reaches the student again. A message sent before
    // the other side has subscribed again is lost, and a mute-all in force is
    // not sent twice: so a try that goes unheard is undone and made again.
    bool held = false;
    for (int attempt = 0; attempt < 10 && !held; ++attempt) {
        if (attempt > 0)
            teacher->command("press allUnmuteBtn");
        ASSERT_EQ(teacher->command("press allMuteBtn"), "ok") << teacher->logTail();
        held = runUntil([&] { return controller()->remoteMuteMsgStatus(); }, 3);
    }
    auto studentLog = log().joined();
    EXPECT_TRUE(held) << "teacher:\n"
                      << teacher->logTail() << "\nstudent:\n"
                      << studentLog.substr(studentLog.size() > 3000 ? studentLog.size() - 3000 : 0);
}

} // namespace
