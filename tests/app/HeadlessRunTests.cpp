#include "tests/app/ClientFixture.h"

#include "app/HeadlessRun.h"
#include "platform/foundation/NotificationCenter.h"
#include "services/api/LessonAccessRefusal.h"

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

class HeadlessRunTest : public clienttest::ClientTest {
protected:
    std::filesystem::path folder() const { return tempDir() / "snapshots"; }
    void startRun(const std::vector<std::string>& links)
    {
        startService();
        startClient(links);
        m_run = std::make_shared<HeadlessRun>(client(), folder(), links);
        m_run->start();
    }
    // Joins a lesson that names a message broker (which the in-process
    // services stand in for), so that the run stays in its room; the class
    // clock closes the room `closesIn` seconds after the join.
    void joinLessonWithOtherMachines(int closesIn)
    {
        auto lesson = clienttest::testLesson();
        auto& meeting = lesson.meetings["9001"];
        meeting["start_in_seconds"] = 0;
        meeting["duration"] = std::to_string(closesIn);
        meeting["forceclose"] = "0";
        startService(std::move(lesson));
        service().setServerAddresses("mqtt://127.0.0.1:9", "");
        startClient({ "sonvary://lesson?code=731010" });
        m_run = std::make_shared<HeadlessRun>(client(), folder(), std::vector<std::string> { "sonvary://lesson?code=731010" });
        m_run->start();
        ASSERT_TRUE(waitForRoadEnd());
        advance(HeadlessRun::kPollSeconds);
        ASSERT_TRUE(log().contains("headless: staying in the lesson")) << log().joined();
        advance(HeadlessRun::kPollSeconds);
        ASSERT_FALSE(system().terminationCode());
    }
    std::filesystem::path closesAtFile() const { return folder() / HeadlessRun::kLessonClosesAtFile; }
    std::shared_ptr<HeadlessRun> m_run;
};

// Put out by another program of its login, the run leaves the lesson, says
// why, ends with a status of its own and leaves the time the class clock
// closes the lesson, for the run command that keeps the servers up until then.
TEST_F(HeadlessRunTest, ARunWhoseLoginHoldsTheLessonElsewhereEndsWithItsOwnStatus)
{
    ASSERT_NO_FATAL_FAILURE(joinLessonWithOtherMachines(600));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // As the API client tells it when the lesson service refuses the access.
    platform::NotificationCenter::defaultCenter().post(LessonAccessRefusal::OpenedElsewhereNotification);
    for (int poll = 0; poll < 50 && !system().terminationCode(); ++poll)
        advance(HeadlessRun::kPollSeconds);
    ASSERT_TRUE(waitUntil([&] { return system().terminationCode().has_value(); }, 30)) << log().joined();
    EXPECT_EQ(system().terminationCode(), HeadlessRun::kPutOutByOwnLoginStatus);
    EXPECT_TRUE(log().contains("headless: this client left the lesson because its login joined it elsewhere")) << log().joined();
    std::int64_t closesAt = 0;
    std::ifstream(closesAtFile()) >> closesAt;
    // The clock had the lesson close 600 s after the join, give or take the seconds the test took.
    EXPECT_GE(closesAt, now.count() + 600 - 60);
    EXPECT_LE(closesAt, now.count() + 600 + 60);
}

// Closed by the class clock, the lesson is over: the run ends as ever, and
// leaves no close time behind.
TEST_F(HeadlessRunTest, ARunWhoseLessonTheClockClosesEndsAsEver)
{
    ASSERT_NO_FATAL_FAILURE(joinLessonWithOtherMachines(5));
    for (int second = 0; second < 20 && !system().terminationCode(); ++second)
        advance(1);
    ASSERT_TRUE(waitUntil([&] { return system().terminationCode().has_value(); }, 30)) << log().joined();
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_TRUE(log().contains("headless: the room window closed; the run ends")) << log().joined();
    EXPECT_FALSE(std::filesystem::exists(closesAtFile()));
}

TEST_F(HeadlessRunTest, ALinkedRunDrawsTheLoginAndTheRoomWindowAndEnds)
{
    startRun({ "sonvary://lesson?code=731010" });
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window.png"));
    ASSERT_TRUE(waitForRoadEnd());
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "room-window.png"));
    EXPECT_FALSE(std::filesystem::exists(folder() / "login-window-during-road.png"));
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_TRUE(log().contains((folder() / "room-window.png").string()));
}

TEST_F(HeadlessRunTest, AFailedRoadKeepsItsLastPictureAndEndsWithAnError)
{
    startRun({ "sonvary://lesson?code=999999" });
    advance(HeadlessRun::kPollSeconds);
    ASSERT_TRUE(waitForRoadEnd());
    advance(HeadlessRun::kPollSeconds);
    EXPECT_FALSE(system().terminationCode());
    advance(3 + HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window-failed.png"));
    EXPECT_EQ(system().terminationCode(), 1);
}

// A start shows only its own road: what an earlier start drew, or left for
// the run command, is removed by name at once, whichever way this one ends;
// the folder's other files stay.
class HeadlessRunAfterAnEarlierStartTest : public HeadlessRunTest {
protected:
    void expectOnlyThisStartsRoad(const std::string& code, const std::vector<std::string>& drawn, const std::vector<std::string>& gone)
    {
        const std::vector<std::string> others { "notes.txt", "room-window.png.kept", "login-window" };
        std::filesystem::create_directories(folder() / "login-window");
        for (const char* name : { "login-window.png", "login-window-during-road.png", "login-window-failed.png", "room-window.png",
                 "lesson-closes-at", "notes.txt", "room-window.png.kept" })
            std::ofstream(folder() / name) << kEarlier;
        startRun({ "sonvary://lesson?code=" + code });
        for (const auto& name : gone)
            EXPECT_FALSE(std::filesystem::exists(folder() / name)) << name << " at the start";
        ASSERT_TRUE(waitForRoadEnd());
        for (int poll = 0; poll < 50 && !system().terminationCode(); ++poll)
            advance(HeadlessRun::kPollSeconds);
        ASSERT_TRUE(system().terminationCode()) << log().joined();
        for (const auto& name : drawn) {
            std::ifstream picture(folder() / name);
            std::string firstLine;
            std::getline(picture, firstLine);
            EXPECT_TRUE(picture.is_open() && firstLine + "\n" != kEarlier) << name;
        }
        for (const auto& name : gone)
            EXPECT_FALSE(std::filesystem::exists(folder() / name)) << name;
        for (const auto& name : others)
            EXPECT_TRUE(std::filesystem::exists(folder() / name)) << name;
    }
    static constexpr const char* kEarlier = "an earlier start's\n";
};

TEST_F(HeadlessRunAfterAnEarlierStartTest, AFailedRoadLeavesNoRoomPicture)
{
    expectOnlyThisStartsRoad("999999", { "login-window.png", "login-window-failed.png" },
        { "room-window.png", "lesson-closes-at", "login-window-during-road.png" });
    EXPECT_EQ(system().terminationCode(), 1);
}

TEST_F(HeadlessRunAfterAnEarlierStartTest, AJoinedRoadLeavesNoFailedPicture)
{
    expectOnlyThisStartsRoad("731010", { "login-window.png", "room-window.png" },
        { "login-window-failed.png", "lesson-closes-at", "login-window-during-road.png" });
    EXPECT_EQ(system().terminationCode(), 0);
}

TEST_F(HeadlessRunTest, WithoutALinkThereIsNothingToJoin)
{
    startRun({});
    advance(HeadlessRun::kPollSeconds);
    EXPECT_TRUE(std::filesystem::exists(folder() / "login-window.png"));
    EXPECT_EQ(system().terminationCode(), 0);
    EXPECT_TRUE(log().contains("nothing to join"));
}

TEST_F(HeadlessRunTest, AnIgnoredLinkEndsTheRunAtOnceWithItsReason)
{
    struct Case {
        std::string link;
        std::string reason;
    };
    const Case cases[] = {
        { "sonvary://lesson", "carries no usable lesson code" },
        { "https://lesson?code=731010", "is not a lesson link" },
        { "", "is not a lesson link" },
        { "sonvary://lesson?code=\xff\xfe", "carries no usable lesson code" },
        { "sonvary://lesson?code=" + std::string(100 * 1024, '7'), "carries no usable lesson code" },
        { "sonvary://lesson?code=\x1b]0;pwned\x07", "carries no usable lesson code" },
    };
    startService();
    startClient({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.substr(0, 40));
        log().clear();
        system().resetTerminationCode();
        auto run = std::make_shared<HeadlessRun>(client(), folder(), std::vector<std::string> { c.link });
        run->start();
        advance(HeadlessRun::kPollSeconds);
        EXPECT_EQ(system().terminationCode(), 1);
        EXPECT_TRUE(log().contains(c.reason)) << log().joined();
        // One clean line each: no control character reaches the log, and no long code either.
        for (const auto& line : log().lines()) {
            EXPECT_EQ(line.find_first_of("\x1b\x07\n"), std::string::npos) << line;
            EXPECT_LT(line.size(), 1000u);
        }
    }
}

} // namespace
