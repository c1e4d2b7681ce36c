// A lesson held between two processes through a real message broker and
// media server: the teacher is a participant program of its own, driven on
// its input; the student is this process, and what it sees is read from
// what its room window draws.
#include "app/LayoutRegistrations.h"
#include "app/LessonNetworkBackends.h"
#include "platform/rtc/janus/JanusAccessRefresh.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/net/HttpTransfer.h"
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
#include "services/account/LessonServers.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "platform/rtc/janus/JanusRtcEngine.h"
#include "tests/net/ClassroomOverServersFixture.h"
#include "tests/platform/rtm_mqtt/TcpRelay.h"
#include "tests/support/process/ParticipantProcess.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/lesson/LessonFiles.h"
#include "tests/support/lesson/RoomOpener.h"
#include "tests/support/lesson/ViewLookup.h"
#include "tests/support/net/LessonServers.h"
#include "tests/support/process/ScopedEnvironment.h"
#include "tests/support/sound/PrivateSoundServer.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

using namespace platform;

namespace {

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

class LessonBetweenProcessesTest : public testsupport::ClassroomOverServersFixture {
protected:
    // Sends a command to the teacher while this side's lesson goes on.
    void tell(const std::string& command)
    {
        SCOPED_TRACE(command);
        std::string sent = command;
        ASSERT_EQ(teacher->command(sent, 30), "ok") << teacher->logTail();
        runUntil([] { return false; }, 0.3);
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

    // Which end of `view`'s picture the pattern's blue bar shows at: the
    // first camera draws it at the right, the second at the left.
    enum class BlueBar { Left, Right, Unseen };
    BlueBar blueBarIn(const View& view)
    {
        auto image = picture();
        if (!image)
            return BlueBar::Unseen;
        Rect frame = view.convertRectToView(view.bounds(), nullptr);
        int top = static_cast<int>(room->window()->contentView()->bounds().height() - frame.maxY());
        int middle = static_cast<int>(frame.x() + frame.width() / 2);
        int left = 0;
        int right = 0;
        for (int y = top; y < top + static_cast<int>(frame.height()); y += 2)
            for (int x = static_cast<int>(frame.x()); x < static_cast<int>(frame.maxX()); x += 2)
                if (near(image->pixelAt(x, y), kBarColours[6], 48))
                    ++(x < middle ? left : right);
        if (left > 20 && left > 4 * right)
            return BlueBar::Left;
        if (right > 20 && right > 4 * left)
            return BlueBar::Right;
        return BlueBar::Unseen;
    }

    // The lesson service hands `userId` a new media token for the lesson's
    // room of its own accord: it revokes the one he holds and puts him out
    // of the room, as it does for any fresh media access of his.
    void renewMediaAccessFromTheLessonsSide(const std::string& userId)
    {
        auto lessons = testsupport::RoomLessons::load();
        const auto& meeting = lessons.meetings.at(testsupport::RoomLessons::SmallClassMeeting);
        auto& rooms = *servers.mediaRooms();
        std::string error;
        auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        ASSERT_TRUE(rooms.admit({ rooms.roomNameOf(meeting.value("channel_name", "")), meeting.value("channel_key", ""), 8 },
            userId, now, error))
            << error;
    }
    // How often `program`'s stay in the media room has ended so far.
    static long staysEnded(const testsupport::ParticipantProcess& program)
    {
        auto lines = program.logLinesWith("media engine: the stay in the channel ended");
        return std::count(lines.begin(), lines.end(), '\n');
    }
    // The number of participants the student's room counts as online.
    std::string onlineTitle() const { return room->window()->title(); }

    // Counts the pictures of `uid` this side decodes from now on.
    std::shared_ptr<std::atomic<int>> countPicturesOf(std::uint64_t uid)
    {
        auto count = std::make_shared<std::atomic<int>>(0);
        auto engine = media->networkedEngine();
        if (engine)
            engine->setRemoteFrameObserver([count, uid](std::uint64_t from, const VideoFrame&) {
                if (from == uid)
                    ++*count;
            });
        return count;
    }
    // The teacher's program starts and the student here joins; the count of
    // the teacher's pictures (call through ASSERT_NO_FATAL_FAILURE) is set
    // once his camera has come.
    void startLessonWithTheTeachersCamera(std::shared_ptr<std::atomic<int>>& pictures)
    {
        startTeacher("732001");
        joinAsStudent("732010");
        pictures = countPicturesOf(2001);
        ASSERT_TRUE(runUntil([&] { return *pictures > 5; }, 30)) << "the teacher's camera never came\n" << teacher->logTail();
    }
    // Seconds since `since`.
    static double secondsSince(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }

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
    // The share's first pictures come after the capture, the encoder and the
    // media server have each started: on a loaded machine that takes a while.
    ASSERT_TRUE(runUntil([&] { return barsShownIn(*tile("2001")) <= 2; }, 45))
        << "the shared screen never replaced the teacher's camera\n" << teacher->logTail();
    runUntil([] { return false; }, 2);
    int before = redPixels();
    tell("drag 200 356 500 476");
    EXPECT_TRUE(runUntil([&] { return redPixels() > before + 300; }, 45))
        << "the stroke never showed in the shared picture (red pixels before: " << before << ", now: " << redPixels()
        << ")\n" << teacher->logTail();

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

    servers.broker->stop();
    EXPECT_TRUE(runUntil([&] { return log().contains("messaging: lost the broker"); }))
        << "the student's client never noticed";
    ASSERT_TRUE(servers.broker->start()) << servers.broker->error();
    ASSERT_TRUE(runUntil(
        [&] {
            return log().contains("messaging: connected again as 2010")
                && teacher->logTail().find("messaging: connected again as 2001") != std::string::npos;
        },
        60))
        << "both clients are back on the broker\nteacher:\n" << teacher->logTail();

    // The teacher's mute-all reaches the student again.
    bool held = teachersMuteAllReachesTheStudent();
    auto studentLog = log().joined();
    EXPECT_TRUE(held) << "teacher:\n"
                      << teacher->logTail() << "\nstudent:\n"
                      << studentLog.substr(studentLog.size() > 3000 ? studentLog.size() - 3000 : 0);
}

TEST_F(LessonBetweenProcessesTest, TheTeachersCameraSwitchShowsToTheStudentAndAPagedOffTileStopsArriving)
{
    startTeacher("732001");
    joinAsStudent("732010");
    ASSERT_TRUE(runUntil([&] { return tile("2001") && blueBarIn(*tile("2001")) == BlueBar::Right; }, 30))
        << "the teacher's tile never showed his first camera\n" << teacher->logTail();

    // Without a real camera the machine offers two test sources; he takes the second.
    tell("camera test-source-2");
    EXPECT_TRUE(runUntil([&] { return blueBarIn(*tile("2001")) == BlueBar::Left; }, 20))
        << "the student never saw the second camera\n" << teacher->logTail();

    // The student's tile of the teacher paged off: his video stops arriving.
    auto engine = media->networkedEngine();
    ASSERT_TRUE(engine);
    tile("2001")->setIsVisible(false);
    runUntil([] { return false; }, 1);
    auto decoded = engine->framesDecoded(2001);
    runUntil([] { return false; }, 2);
    EXPECT_EQ(engine->framesDecoded(2001), decoded) << "a paged-off video is still received";
    tile("2001")->setIsVisible(true);
    EXPECT_TRUE(runUntil([&] { return engine->framesDecoded(2001) > decoded + 5; }, 20))
        << "the video never came back once paged on";
}

// A participant whose program is killed leaves the others' media within
// seconds, and once started again is seen again within seconds (the figures
// are printed; the waits are bounded well below the minute an unended
// session lasted).
TEST_F(LessonBetweenProcessesTest, AKilledParticipantLeavesAndIsSeenAgainOnceStartedAgain)
{
    std::shared_ptr<std::atomic<int>> pictures;
    ASSERT_NO_FATAL_FAILURE(startLessonWithTheTeachersCamera(pictures));
    auto engine = media->networkedEngine();

    ASSERT_TRUE(runUntil([&] { return onlineTitle() == localizedFormat("ONLINE_COUNT", { "2" }); }, 10)) << onlineTitle();

    auto killed = std::chrono::steady_clock::now();
    teacher->signal(SIGKILL);
    // Within seconds (about 5 on an idle machine), well before the minute an
    // unended session would last: his media ends and the room counts him gone.
    ASSERT_TRUE(runUntil(
        [&] { return engine->framesDecoded(2001) == 0 && onlineTitle() == localizedFormat("ONLINE_COUNT", { "1" }); }, 25))
        << "the teacher never left the student's room: " << onlineTitle();
    std::cout << "departure of a killed participant from the others' room: " << secondsSince(killed) << " s" << std::endl;

    auto restarted = std::chrono::steady_clock::now();
    startTeacher("732001");
    *pictures = 0;
    ASSERT_TRUE(runUntil([&] { return *pictures > 5; }, 30)) << "the teacher was never seen again\n" << teacher->logTail();
    std::cout << "restart of a killed participant to seen again: " << secondsSince(restarted) << " s" << std::endl;
}

// The lesson's side puts a participant out of the media room, as it does
// whenever it gives him a fresh media access (revoking the token he joined
// with): he is told, takes a fresh access, joins again and is seen again.
TEST_F(LessonBetweenProcessesTest, AParticipantPutOutByTheLessonsSideJoinsAgainAndIsSeenAgain)
{
    std::shared_ptr<std::atomic<int>> pictures;
    ASSERT_NO_FATAL_FAILURE(startLessonWithTheTeachersCamera(pictures));
    auto engine = media->networkedEngine();

    auto putOut = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(renewMediaAccessFromTheLessonsSide("2001"));
    ASSERT_TRUE(runUntil([&] { return engine->framesDecoded(2001) == 0; }, 15)) << "the teacher was never put out";
    *pictures = 0;
    ASSERT_TRUE(runUntil([&] { return *pictures > 5; }, 30)) << "the teacher was never seen again\n" << teacher->logTail();
    std::cout << "put out to seen again: " << secondsSince(putOut) << " s" << std::endl;
    auto teacherLog = teacher->logTail();
    EXPECT_NE(teacherLog.find("media engine: asking for a fresh access"), std::string::npos) << teacherLog;
    EXPECT_NE(teacherLog.find("media: not connected; trying again"), std::string::npos) << "he was not told\n" << teacherLog;
}

// The teacher opens the lesson on a second computer while the first runs
// on, one login in two programs: the newer holds the lesson, the older
// leaves it and says why, and the student sees the teacher within seconds
// and goes on seeing him. (Each program's fresh access used to put the
// other out, about once a second, for as long as both ran.) The times are
// printed.
TEST_F(LessonBetweenProcessesTest, OfOneLoginOnTwoComputersTheNewerHoldsTheLessonAndTheOlderLeavesIt)
{
    std::shared_ptr<std::atomic<int>> pictures;
    ASSERT_NO_FATAL_FAILURE(startLessonWithTheTeachersCamera(pictures));
    auto first = std::move(teacher);
    auto firstEndedBefore = staysEnded(*first);
    auto opened = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startTeacher("732001", tempDir() / "second"));
    auto& second = *teacher;

    // The newer program's camera, within seconds...
    *pictures = 0;
    bool seen = runUntil([&] { return *pictures > 5; }, 30);
    double seenAfter = secondsSince(opened);
    // ... and steadily: pictures in every 2 s of the next 12 s.
    int stretchesWithout = 0;
    for (int stretch = 0; stretch < 6; ++stretch) {
        int before = *pictures;
        runUntil([] { return false; }, 2);
        stretchesWithout += *pictures == before;
    }
    // The older program was put out once, by the newer one's start, and left.
    bool left = runUntil([&] { return !first->logLinesWith("classroom: the lesson is left").empty(); }, 10);
    auto firstEnded = staysEnded(*first) - firstEndedBefore;
    auto secondEnded = staysEnded(second);
    std::cout << "second program opened to the teacher seen: " << seenAfter << " s; stays ended since: first program "
              << firstEnded << ", second " << secondEnded << "; 2-s stretches without his picture: " << stretchesWithout
              << " of 6" << std::endl;
    EXPECT_TRUE(seen) << "the student never saw the teacher again\n" << second.logTail();
    EXPECT_EQ(stretchesWithout, 0) << "the student did not see the teacher steadily";
    EXPECT_EQ(secondEnded, 0) << "the older program put the newer one out\n" << second.logTail();
    EXPECT_LE(firstEnded, 1) << first->logTail();
    EXPECT_TRUE(left) << "the older program stayed in the lesson\n" << first->logTail();
    EXPECT_NE(first->logLinesWith("lesson access refused: this login has started the lesson since on another computer"), "");
    EXPECT_NE(first->logLinesWith("classroom: this login holds the lesson on another computer now; leaving it here"), "");
    // Once it has left, it asks for nothing more.
    auto asked = first->logLinesWith("asking for a fresh access");
    runUntil([] { return false; }, 3);
    EXPECT_EQ(first->logLinesWith("asking for a fresh access"), asked) << "the older program asks on";
}

// A student joins while the media server is down: his messaging does not
// wait for the media, so the teacher's mute-all reaches him meanwhile, and
// he is told the media is not connected. Once the server is back (without
// the rooms and tokens it had), both take fresh accesses and he sees the
// teacher.
TEST_F(LessonBetweenProcessesTest, MessagingGoesOnWhileTheMediaServerIsDownAndMediaFollowsOnceItIsBack)
{
    startTeacher("732001");
    servers.sfu->stop();
    joinAsStudent("732010");
    ASSERT_TRUE(runUntil([&] { return log().contains("join success"); }, 20)) << "messaging waited for the media";
    EXPECT_TRUE(log().contains("messaging: logging in without the media"));
    EXPECT_TRUE(log().contains("media: not connected; trying again"));

    // The teacher's mute-all reaches the student once he is online on the broker.
    bool held = teachersMuteAllReachesTheStudent();
    EXPECT_TRUE(held) << "the teacher's mute-all never reached the student";

    ASSERT_TRUE(servers.sfu->start()) << servers.sfu->log();
    auto back = std::chrono::steady_clock::now();
    auto pictures = countPicturesOf(2001);
    ASSERT_TRUE(runUntil([&] { return *pictures > 5; }, 40))
        << "the teacher's camera never came\n" << teacher->logTail() << "\nstudent:\n" << log().joined();
    std::cout << "media server back to the teacher seen: " << secondsSince(back) << " s" << std::endl;
}

// The media server hangs (stopped, as by SIGSTOP) long enough for every
// client to give its session up, then goes on: media is back within seconds.
// 30 s of hang show nothing more than 15 s: the clients have given their
// sessions up after at most 12 s (a keep-alive unanswered for 10 s).
TEST_F(LessonBetweenProcessesTest, MediaIsBackSoonAfterTheMediaServerHung)
{
    std::shared_ptr<std::atomic<int>> pictures;
    ASSERT_NO_FATAL_FAILURE(startLessonWithTheTeachersCamera(pictures));

    servers.sfu->pause();
    runUntil([&] { return false; }, 15);
    EXPECT_TRUE(log().contains("media engine: the stay in the channel ended"));
    servers.sfu->resume();
    auto resumed = std::chrono::steady_clock::now();
    *pictures = 0;
    // Within seconds, well before the minute the hung sessions would hold the ids.
    ASSERT_TRUE(runUntil([&] { return *pictures > 5; }, 30)) << "media never came back\n" << teacher->logTail();
    std::cout << "media back after the media server went on: " << secondsSince(resumed) << " s" << std::endl;
}

// Media tokens that last two minutes, as in a lesson the issue saw: the
// client renews one a minute before its end.
class LostRenewalAnswerTest : public LessonBetweenProcessesTest {
protected:
    static constexpr std::int64_t kLifetime = 120;
    // How long the lesson service stays out of the student's reach after the
    // answer is lost: past the renewal's grace.
    static constexpr std::int64_t kOutage = 45;

    void SetUp() override
    {
        mediaTokenLifetime = kLifetime;
        LessonBetweenProcessesTest::SetUp();
        if (HasFatalFailure())
            return;
        // The service and its watch keep the test's time: ahead of the
        // machine's by however much the test moved it, so that the outage
        // takes seconds.
        service->setClock([this] { return unixNow() + m_ahead.load(); });
        // The student reaches the service through the relay; the teacher, as
        // everyone else, directly.
        m_relay = std::make_unique<mqtttest::TcpRelay>("127.0.0.1", service->port());
        LessonServiceAddress::setBaseUrl("http://127.0.0.1:" + std::to_string(m_relay->port()) + "/api/");
    }
    static std::int64_t unixNow()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
    // Moves the student's clock and the service's `seconds` ahead, a second
    // at a time, with a round of the media watch after each.
    void moveTimeOn(std::int64_t seconds)
    {
        for (std::int64_t i = 0; i < seconds; ++i) {
            m_ahead += 1;
            advance(1);
            servers.mediaRooms()->watchOnce(unixNow() + m_ahead.load());
            ui->settle();
            waitUntil([] { return false; }, 0.05);
        }
    }
    // Whether a line from the `from`th on of the student's log holds `text`.
    bool loggedSince(std::size_t from, const std::string& text)
    {
        const auto& lines = log().lines();
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return true;
        return false;
    }

    std::atomic<std::int64_t> m_ahead { 0 };
    // Both outlive the service, which goes in TearDown.
    std::unique_ptr<mqtttest::TcpRelay> m_relay;
    std::atomic<bool> m_answerLost { false };
};

// The student's client renews its media token; the relay between it and the
// lesson service lets the renewal through, so that the service makes the
// successor, but throws the answer away and then lets nothing through for
// 45 s. Meanwhile the grace of the token the client holds ends: the media
// server refuses it, and his stay in the media room ends. Once the service is
// in reach again, the client asks with the token it holds, as it must: it
// gets a media access that works, joins again and publishes, and sees the
// teacher again, all without leaving the lesson.
TEST_F(LostRenewalAnswerTest, TheStudentIsBackInTheMediaRoomOnceTheServiceIsInReachAgain)
{
    std::shared_ptr<std::atomic<int>> pictures;
    ASSERT_NO_FATAL_FAILURE(startLessonWithTheTeachersCamera(pictures));
    auto held = ::LessonServers::mediaServerToken();
    auto mediaRoom = ::LessonServers::mediaServerRoom();
    ASSERT_TRUE(held && mediaRoom);
    auto inTheRoom = [&] {
        auto ids = servers.sfu->participants(*mediaRoom);
        return ids && std::find(ids->begin(), ids->end(), "2010") != ids->end();
    };
    ASSERT_TRUE(runUntil(inTheRoom, 10)) << "the student never published";

    // The relay cuts the renewal's connection as it reaches the service
    // (which answers into the cut), and refuses every connection after.
    service->setRequestObserver([this, token = *held](const lessonservice::LessonService::RecordedRequest& request) {
        auto body = parseJson(request.body);
        if (body && body->is_object() && body->value("sfu_token", "") == token && !m_answerLost.exchange(true))
            m_relay->cut();
    });
    std::size_t logFrom = log().lines().size();
    // The client renews ahead of the token's end: its clock moves there (the
    // service's need not, and the teacher's token stays far from its end).
    advance(static_cast<double>(kLifetime) - JanusAccessRefresh::leadTime(kLifetime));
    ASSERT_TRUE(runUntil([&] { return m_answerLost.load(); }, 10)) << "the client never renewed its media token";
    auto cut = std::chrono::steady_clock::now();
    moveTimeOn(kOutage);
    EXPECT_TRUE(runUntil([&] { return loggedSince(logFrom, "media engine: the stay in the channel ended"); }, 10))
        << "the stay went on on the token whose grace is over";
    EXPECT_EQ(::LessonServers::mediaServerToken(), held) << "the client got an answer through the cut relay";

    m_relay->restore();
    *pictures = 0;
    bool back = runUntil([&] { return *pictures > 5 && inTheRoom(); }, 30);
    std::string said = log().joined();
    ASSERT_TRUE(back) << "the student's media never came back; his client's log ends:\n"
                      << said.substr(said.size() > 3000 ? said.size() - 3000 : 0);
    std::cout << "media back after the lost answer: " << secondsSince(cut) << " s" << std::endl;
    EXPECT_NE(::LessonServers::mediaServerToken(), held);
    EXPECT_EQ(::LessonServers::mediaServerRoom(), mediaRoom);
    EXPECT_TRUE(loggedSince(logFrom, "media engine: asking for a fresh access to the media server"));
    // He never left the lesson.
    EXPECT_TRUE(room->window()->isVisible());
}

// A lesson that starts a few seconds from now: the teacher joins before the
// start with the client itself, by link, headless and with a sound server as
// on a desktop (whose microphone has sent sound before the offer is made);
// a student who comes after the start sees him.
class LessonBeforeItsStartTest : public LessonBetweenProcessesTest {
protected:
    void SetUp() override
    {
        lessonStartsIn = 6;
        LessonBetweenProcessesTest::SetUp();
    }
};

TEST_F(LessonBeforeItsStartTest, TheTeacherWhoJoinedBeforeTheStartIsSeenByAStudentAfterIt)
{
    std::string whyNot;
    auto sound = testsupport::PrivateSoundServer::start(tempDir() / "sound", whyNot);
    ASSERT_TRUE(sound) << "no sound server could be started: " << whyNot;
    std::unique_ptr<testsupport::ParticipantProcess> client;
    {
        testsupport::ScopedEnvironment pulse("PULSE_SERVER", sound->address());
        testsupport::ScopedEnvironment display("DISPLAY", std::nullopt);
        testsupport::ScopedEnvironment snapshots("LESSON_CLIENT_SNAPSHOTS", (tempDir() / "snapshots").string());
        testsupport::ScopedEnvironment configuration("XDG_CONFIG_HOME", (tempDir() / "config").string());
        // A client of its own: another one this user runs must not take its link.
        testsupport::ScopedEnvironment runtime("XDG_RUNTIME_DIR", tempDir().string());
        client = std::make_unique<testsupport::ParticipantProcess>(LESSON_CLIENT_PROGRAM,
            std::vector<std::string> { "--lesson-service", service->baseUrl(), "sonvary://lesson?code=732001" }, tempDir());
    }
    // Its standard output is read away, so that it never blocks on it.
    auto drained = [&] {
        while (client->readLine(0))
            ;
        return false;
    };
    auto started = std::chrono::steady_clock::now();
    runUntil([&] { return drained() || secondsSince(started) > 7; }, 8);
    EXPECT_NE(client->logTail().find("media: through the lesson's media server"), std::string::npos) << client->logTail();

    auto joined = std::chrono::steady_clock::now();
    joinAsStudent("732010");
    auto pictures = countPicturesOf(2001);
    ASSERT_TRUE(runUntil([&] { return drained() || *pictures > 5; }, 30))
        << "the teacher's camera never came\n" << client->logTail();
    std::cout << "student's join to the early teacher seen: " << secondsSince(joined) << " s" << std::endl;
    EXPECT_EQ(client->logTail().find("refused"), std::string::npos) << client->logTail();
}

} // namespace
