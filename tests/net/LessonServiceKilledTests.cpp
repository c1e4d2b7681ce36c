// The lesson service ended outright (kill -9) at the moments that matter and
// started again with the same command and files, while the broker and media
// server it set up run on, as the run command's servers do: whoever logged
// in before or after gets into the broker and the media room, and a media
// session renewed before the kill goes on through renewals after it. The
// service, broker and media server are programs of their own; the
// participants are bare clients that speak to them as the client does.
#include "tests/support/process/ParticipantProcess.h"
#include "tests/net/RealLessonServersFixture.h"
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <iostream>

using platform::Json;

namespace {

using KilledServiceClock = std::chrono::steady_clock;

double secondsSince(KilledServiceClock::time_point start)
{
    return std::chrono::duration<double>(KilledServiceClock::now() - start).count();
}

using nettest::LessonParticipant;
using nettest::unixSecondsNow;

// The real servers, with the service ended outright and started again.
class LessonServiceKilledTest : public nettest::RealLessonServersTest {
protected:
    // Kills the service and starts it again with the same command and files;
    // when it was killed.
    KilledServiceClock::time_point killAndStartAgain()
    {
        service->kill();
        auto killed = KilledServiceClock::now();
        EXPECT_TRUE(service->start()) << service->error();
        std::cout << "killed to listening again: " << secondsSince(killed) << " s" << std::endl;
        return killed;
    }
};

// Killed the moment a login and a lesson access were answered: the user
// logged in before gets into the broker with the token he holds and with a
// fresh access, renews his media token without leaving the room, and a user
// who logs in after gets into the broker and the media room.
TEST_F(LessonServiceKilledTest, KilledRightAfterAnAnsweredAccessEveryoneGetsIntoTheBrokerAndTheMediaRoom)
{
    LessonParticipant teacher { "2001" };
    ASSERT_EQ(logIn(teacher).value("code", -1), 0);
    ASSERT_EQ(access(teacher).value("code", -1), 0);
    auto before = teacher;
    auto killed = killAndStartAgain();

    auto teachersMedia = joinMedia(before);
    ASSERT_TRUE(waitUntil([&] { return inMediaRoom(teacher); }, 20)) << "the room made before the kill is gone";
    EXPECT_EQ(brokerLogIn(before), "accepted") << "his token from before the kill";
    ASSERT_EQ(access(teacher, true).value("code", -1), 0) << "his login from before the kill";
    EXPECT_EQ(teacher.messagingToken, before.messagingToken) << "a messaging token the running broker does not hold";
    EXPECT_NE(teacher.mediaToken, before.mediaToken);
    EXPECT_EQ(brokerLogIn(teacher), "accepted") << "his fresh access";

    LessonParticipant student { "2010" };
    ASSERT_EQ(logIn(student).value("code", -1), 0);
    ASSERT_EQ(access(student).value("code", -1), 0);
    EXPECT_FALSE(student.mediaToken.empty());
    EXPECT_EQ(brokerLogIn(student), "accepted") << "a user who logged in after";
    auto studentsMedia = joinMedia(student);
    EXPECT_TRUE(waitUntil([&] { return inMediaRoom(student); }, 20));
    std::cout << "killed to a user logging in after being in the broker and the media room: " << secondsSince(killed)
              << " s" << std::endl;

    // His renewal left him in the room: the token renewed was known.
    teachersMedia->setToken(teacher.mediaToken);
    waitForAWholeWatchRound(student);
    EXPECT_TRUE(stillThere(teacher, *teachersMedia)) << service->log();
}

// Killed right after the media server made the lesson's room, before the
// service heard so: started again, it still owns the room, and the accesses
// after (the one cut off, taken again, and another user's) get into it.
TEST_F(LessonServiceKilledTest, KilledRightAfterTheRoomWasMadeTheServiceStillOwnsIt)
{
    LessonParticipant teacher { "2001" };
    ASSERT_EQ(logIn(teacher).value("code", -1), 0);
    std::atomic<bool> killedAtTheRoomsMaking { false };
    relay->onNextRoomMade([&] {
        service->kill();
        killedAtTheRoomsMaking = true;
    });
    auto cutOff = access(teacher);
    EXPECT_FALSE(cutOff.contains("code")) << "the access was answered: " << cutOff.dump();
    ASSERT_TRUE(waitUntil([&] { return killedAtTheRoomsMaking.load(); })) << "no room was made";
    auto killed = KilledServiceClock::now();
    ASSERT_TRUE(service->start()) << service->error();

    ASSERT_EQ(access(teacher).value("code", -1), 0);
    ASSERT_FALSE(teacher.mediaToken.empty()) << "no media access after the kill:\n" << service->log();
    auto teachersMedia = joinMedia(teacher);
    EXPECT_TRUE(waitUntil([&] { return inMediaRoom(teacher); }, 20));
    EXPECT_EQ(brokerLogIn(teacher), "accepted");
    LessonParticipant student { "2010" };
    ASSERT_EQ(logIn(student).value("code", -1), 0);
    ASSERT_EQ(access(student).value("code", -1), 0);
    ASSERT_FALSE(student.mediaToken.empty()) << service->log();
    auto studentsMedia = joinMedia(student);
    EXPECT_TRUE(waitUntil([&] { return inMediaRoom(student); }, 20));
    std::cout << "killed to both users in the room made at the kill: " << secondsSince(killed) << " s" << std::endl;
}

// Killed after a renewal: his session goes on through renewals after the
// restart until the token he joined with is long gone, and the watch,
// which judged it before the kill, does not take it for an impostor's.
TEST_F(LessonServiceKilledTest, KilledAfterARenewalTheRenewedSessionGoesOn)
{
    LessonParticipant teacher { "2001" };
    auto teachersMedia = inTheMediaRoomSeenByTheWatch(teacher);
    ASSERT_TRUE(teachersMedia) << service->log();

    ASSERT_EQ(access(teacher, true).value("code", -1), 0);
    teachersMedia->setToken(teacher.mediaToken);
    auto renewedAt = unixSecondsNow();
    auto killed = killAndStartAgain();
    // The renewals after it come in a later second, as in a lesson, so that
    // the token he joined with is the oldest kept and the first let go.
    waitUntil([&] { return unixSecondsNow() > renewedAt; });
    // Renewed until the token he joined with is no longer kept.
    for (std::size_t i = 0; i <= lessonservice::MediaRooms::kRetiredPerUser; ++i) {
        ASSERT_EQ(access(teacher, true).value("code", -1), 0) << service->log();
        teachersMedia->setToken(teacher.mediaToken);
    }
    LessonParticipant student { "2010" };
    ASSERT_EQ(logIn(student).value("code", -1), 0);
    ASSERT_EQ(access(student).value("code", -1), 0);
    waitForAWholeWatchRound(student);
    EXPECT_TRUE(stillThere(teacher, *teachersMedia)) << service->log();
    EXPECT_EQ(brokerLogIn(teacher), "accepted");
    std::cout << "killed to a watch round past three renewals after it: " << secondsSince(killed) << " s" << std::endl;
}

// Killed while a renewal waited on the media server for the successor, with
// another user's access answered (and so written) meanwhile: what is on disk
// holds the token as it was, and the service started again renews it and
// leaves his session in the room alone.
TEST_F(LessonServiceKilledTest, KilledWhileARenewalWaitedTheTokenStillRenews)
{
    LessonParticipant teacher { "2001" };
    auto teachersMedia = inTheMediaRoomSeenByTheWatch(teacher);
    ASSERT_TRUE(teachersMedia) << service->log();

    relay->holdNext("add_token");
    auto renewing = teacher;
    auto cutOff = std::async(std::launch::async, [&] { return access(renewing, true); });
    ASSERT_TRUE(relay->waitUntilHolding()) << "the renewal never asked for its successor";
    LessonParticipant student { "2010" };
    ASSERT_EQ(logIn(student).value("code", -1), 0);
    ASSERT_EQ(access(student).value("code", -1), 0);
    Json kept = roomsOnDisk().value("tokens", Json::object()).value(teacher.mediaToken, Json::object());
    EXPECT_FALSE(kept.contains("renewed_to")) << "a renewal under way was written: " << kept.dump();
    service->kill();
    relay->release();
    EXPECT_FALSE(cutOff.get().contains("code")) << "the renewal was answered";
    ASSERT_TRUE(service->start()) << service->error();

    auto renewed = access(teacher, true);
    ASSERT_EQ(renewed.value("code", -1), 0) << renewed.dump() << "\n" << service->log();
    teachersMedia->setToken(teacher.mediaToken);
    waitForAWholeWatchRound(student);
    EXPECT_TRUE(stillThere(teacher, *teachersMedia)) << service->log();
}

// One login on two computers: the teacher's laptop started the lesson, went
// to sleep, and his desktop started it with the same lesson code; the service
// was killed right after answering the desktop. Started again, it still puts
// the laptop's program out (code 4) when it wakes and asks for a fresh media
// access, and the desktop's program goes on renewing undisturbed, rather
// than the two taking the media access from each other.
TEST_F(LessonServiceKilledTest, KilledRightAfterASecondStartOfOneLoginTheOlderProgramIsStillPutOut)
{
    LessonParticipant laptop { "2001" };
    LessonParticipant desktop { "2001" };
    ASSERT_EQ(logIn(laptop).value("code", -1), 0);
    ASSERT_EQ(access(laptop).value("code", -1), 0);
    ASSERT_EQ(logIn(desktop).value("code", -1), 0);
    ASSERT_EQ(access(desktop).value("code", -1), 0);
    killAndStartAgain();

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(access(laptop, true).value("code", -1), lessonservice::LessonAnswers::displacedCode) << service->log();
        auto renewed = access(desktop, true);
        ASSERT_EQ(renewed.value("code", -1), 0) << renewed.dump();
        EXPECT_FALSE(desktop.mediaToken.empty());
    }
    auto desktopsMedia = joinMedia(desktop);
    EXPECT_TRUE(waitUntil([&] { return inMediaRoom(desktop); }, 20));
    EXPECT_EQ(brokerLogIn(desktop), "accepted");
}

// Real clients: the student's program runs on through the kill; the
// teacher's program, killed too and started again after the service, logs in
// anew and takes a fresh access, and is back on the broker and in the media
// room with the student within seconds (the figures are printed).
TEST_F(LessonServiceKilledTest, AClientStartedAgainAfterTheKillIsBackInTheLessonWithinSeconds)
{
    auto participant = [&](const std::string& code, const std::string& folderName) {
        auto folder = tempDir() / folderName;
        std::filesystem::create_directories(folder);
        auto program = std::make_unique<testsupport::ParticipantProcess>(LESSON_PARTICIPANT_PROGRAM,
            std::vector<std::string> { "--lesson-service", service->baseUrl(), "--code", code }, folder);
        auto ready = program->readLine(60);
        EXPECT_TRUE(ready && ready->starts_with("ready ")) << ready.value_or("(nothing)") << "\n" << program->logTail();
        return program;
    };
    auto inTheLesson = [](testsupport::ParticipantProcess& teacher) {
        return !teacher.logLinesWith("messaging: logged in as 2001").empty()
            && teacher.command("online").find(" 2010") != std::string::npos;
    };
    auto student = participant("732010", "student");
    auto teacher = participant("732001", "teacher");
    ASSERT_TRUE(waitUntil([&] { return inTheLesson(*teacher); }, 30)) << teacher->logTail();

    auto killed = killAndStartAgain();
    teacher->signal(SIGKILL);
    auto restarted = KilledServiceClock::now();
    teacher = participant("732001", "teacher-again");
    EXPECT_TRUE(waitUntil([&] { return inTheLesson(*teacher); }, 30)) << teacher->logTail();
    std::cout << "teacher's program started again to on the broker and seeing the student: " << secondsSince(restarted)
              << " s (" << secondsSince(killed) << " s after the kill)" << std::endl;
    EXPECT_EQ(teacher->logLinesWith("refused this session's log-in"), "");
}

} // namespace
