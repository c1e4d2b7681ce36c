// Mute-all in a whole classroom lesson: the teacher's buttons and tile
// presses reaching the students, and a student's microphone held and freed
// by what the teacher sends.
#include "tests/rooms/classroom/ClassroomFixture.h"

#include "platform/rtc/SimulatedRtcEngine.h"
#include "rooms/classroom/CRUserInfoView.h"
#include "rooms/classroom/YBControlBar.h"
#include "services/account/QVAccount.h"
#include "services/realtime/RoomMessageActions.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/support/lesson/ViewLookup.h"

#include <gtest/gtest.h>

using namespace platform;
using testsupport::PressResult;

namespace {

using Actions = std::vector<std::string>;

class ClassroomMuteAllTest : public ClassroomFixture {
protected:
    std::shared_ptr<YBControlBar> bar() const { return area()->controlBar(); }
    PressResult press(const std::string& identifier) { return testsupport::pressButton(*ui, bar(), identifier); }
    // The microphone as the student sees it: on, held by a mute-all, usable.
    struct Microphone {
        bool on;
        bool held;
        bool usable;
        bool operator==(const Microphone&) const = default;
    };
    Microphone microphone() const
    {
        auto button = bar()->buttonMute();
        return { button->customStatus(), controller()->remoteMuteMsgStatus(),
            button->customEnable() && bar()->localMicSelector()->customEnable() };
    }
    static constexpr Microphone Free { true, false, true };
    static constexpr Microphone Held { false, true, false };
};

TEST_F(ClassroomMuteAllTest, TeachersMuteAllReachesEveryStudentATilePressFreesOneAndALatecomerIsHeld)
{
    join("732001");
    auto first = participant("2010");
    auto second = participant("2011");
    first.join();
    second.join();

    ASSERT_EQ(press("allMuteBtn"), PressResult::Pressed);
    settle();
    EXPECT_TRUE(bar()->allMuteBtn()->customStatus());
    EXPECT_EQ(QVAccount::getMuteAllUserID(), "2001");
    EXPECT_EQ(first.receivedActions(), (Actions { "audioMuteAll" }));
    EXPECT_EQ(second.receivedActions(), (Actions { "audioMuteAll" }));
    // As written for the teacher's own room: it stops hearing the others too.
    EXPECT_TRUE(SimulatedMediaService::shared()->engine()->state().allRemoteAudioMuted);

    // A second press while the mute-all is in force sends nothing.
    ASSERT_EQ(press("allMuteBtn"), PressResult::Pressed);
    settle();
    EXPECT_EQ(first.receivedActions().size(), 1u);

    // The teacher frees one student from his tile, whose microphone shows off.
    tile("2011")->setIsMuteAudio(true);
    ASSERT_EQ(testsupport::pressButton(*ui, tile("2011")->infoView(), "voiceButton"), PressResult::Pressed);
    settle();
    EXPECT_EQ(second.receivedActions(), (Actions { "audioMuteAll", "audioUnmuteAll" }));
    EXPECT_EQ(first.receivedActions(), (Actions { "audioMuteAll" })) << "to him alone";

    // An arrival that names nobody is answered nowhere: sent to the group,
    // the mute-all would hold again the student just freed.
    RoomMessageActions::postUserOnline("");
    settle();
    EXPECT_EQ(second.receivedActions(), (Actions { "audioMuteAll", "audioUnmuteAll" }));
    EXPECT_EQ(first.receivedActions(), (Actions { "audioMuteAll" }));

    // Whoever comes online while the mute-all holds is muted too, alone.
    auto late = participant("2012");
    late.join();
    EXPECT_EQ(late.receivedActions(), (Actions { "audioMuteAll" }));
    EXPECT_EQ(first.receivedActions(), (Actions { "audioMuteAll" }));

    ASSERT_EQ(press("allUnmuteBtn"), PressResult::Pressed);
    settle();
    EXPECT_FALSE(bar()->allMuteBtn()->customStatus());
    for (auto* student : { &first, &second, &late })
        EXPECT_EQ(student->receivedActions().back(), "audioUnmuteAll") << student->userId();
    EXPECT_FALSE(SimulatedMediaService::shared()->engine()->state().allRemoteAudioMuted);
}

TEST_F(ClassroomMuteAllTest, StudentsMicrophoneIsHeldUntilFreedByTheTeacherOrHisLeaving)
{
    join("732010");
    auto teacher = participant("2001");
    teacher.join();
    ASSERT_EQ(microphone(), Free);

    struct Step {
        const char* what;
        std::function<void()> act;
        Microphone after;
    };
    const Step steps[] {
        { "mute-all", [&] { teacher.sendRoomRecord("audioMuteAll"); }, Held },
        { "a press while held", [&] { controller()->muteEvent(*bar()->buttonMute()); }, Held },
        { "a second mute-all", [&] { teacher.sendRoomRecord("audioMuteAll"); }, Held },
        { "freed from his tile", [&] { teacher.sendRoomRecordTo("2010", "audioUnmuteAll"); }, Free },
        { "muted from his tile", [&] { teacher.sendRoomRecordTo("2010", "audioMuteAll"); }, Held },
        { "unmute-all", [&] { teacher.sendRoomRecord("audioUnmuteAll"); }, Free },
        { "mute-all again", [&] { teacher.sendRoomRecord("audioMuteAll"); }, Held },
        { "the teacher leaves", [&] { teacher.leave(); }, Free },
    };
    for (const auto& step : steps) {
        step.act();
        settle();
        EXPECT_EQ(microphone(), step.after) << step.what;
        EXPECT_EQ(tile("2010")->isMuteAudio(), !step.after.on) << step.what;
    }
}

TEST_F(ClassroomMuteAllTest, AStudentsForgedMuteAllOrUnmuteAllIsIgnored)
{
    join("732010");
    auto teacher = participant("2001");
    auto student = participant("2011");
    teacher.join();
    student.join();

    student.sendRoomRecord("audioMuteAll");
    settle();
    EXPECT_EQ(microphone(), Free);

    teacher.sendRoomRecord("audioMuteAll");
    settle();
    ASSERT_EQ(microphone(), Held);
    student.sendRoomRecord("audioUnmuteAll");
    settle();
    EXPECT_EQ(microphone(), Held) << "only the teacher or the assistant frees it";
    EXPECT_EQ(QVAccount::getMuteAllUserID(), "2001") << "the one obeyed stays the stored sender";

    auto assistant = participant("2003");
    assistant.join();
    assistant.sendRoomRecord("audioUnmuteAll");
    settle();
    EXPECT_EQ(microphone(), Free);
}

TEST_F(ClassroomMuteAllTest, AMuteAllTheMicrophoneRefusesLeavesItShownOnAndUsable)
{
    join("732010");
    auto teacher = participant("2001");
    teacher.join();
    auto& media = *SimulatedMediaService::shared();
    media.setResultCode(SimulatedMediaService::Operation::MuteLocalAudioStream, -1);
    teacher.sendRoomRecord("audioMuteAll");
    settle();
    EXPECT_EQ(microphone(), Free) << "not shown held while it is on";
    EXPECT_FALSE(bar()->buttonMute()->ignoresClick());

    // A refused press of his own leaves the button usable too.
    ASSERT_EQ(press("buttonMute"), PressResult::Pressed);
    settle();
    EXPECT_EQ(microphone(), Free);
    EXPECT_FALSE(bar()->buttonMute()->ignoresClick());

    media.setResultCode(SimulatedMediaService::Operation::MuteLocalAudioStream, 0);
    ASSERT_EQ(press("buttonMute"), PressResult::Pressed);
    settle();
    EXPECT_FALSE(bar()->buttonMute()->customStatus());
    EXPECT_TRUE(tile("2010")->isMuteAudio());
}

TEST_F(ClassroomMuteAllTest, StudentsRepeatingTheirArrivalAreAnsweredBoundedlyAndTheTeachersOwnCommandsGoOut)
{
    join("732001");
    std::vector<std::unique_ptr<testsupport::ScriptedLessonParticipant>> students;
    for (const char* id : { "2010", "2011", "2012", "2013", "2014" }) {
        students.push_back(std::make_unique<testsupport::ScriptedLessonParticipant>(participant(id)));
        students.back()->join();
    }
    ASSERT_EQ(press("allMuteBtn"), PressResult::Pressed);
    settle();
    auto teachersSends = [] {
        const auto& sent = SimulatedMessagingService::shared()->sentMessages();
        return std::count_if(sent.begin(), sent.end(), [](const auto& message) { return message.senderId == "2001"; });
    };
    const auto before = teachersSends();

    // Five students announce their arrival 150 times a second for two
    // seconds; halfway through the teacher frees them all.
    constexpr int kStepsPerSecond = 150;
    for (int step = 0; step < 2 * kStepsPerSecond; ++step) {
        if (step == kStepsPerSecond) {
            ASSERT_EQ(press("allUnmuteBtn"), PressResult::Pressed);
        }
        for (auto& student : students)
            student->sendRoomRecord("userOnline");
        advance(1.0 / kStepsPerSecond);
    }
    settle();

    // Each student is answered at most once a second (the first and the
    // last second, and one answer kept for the second's end), with the
    // unmute-all among the sends.
    const auto sends = teachersSends() - before;
    EXPECT_LE(sends, static_cast<long>(students.size() * 3 + 1));
    for (auto& student : students) {
        // The teacher's records among the students' own announcements.
        auto actions = student->receivedActions();
        std::erase(actions, std::string("userOnline"));
        EXPECT_GE(std::count(actions.begin(), actions.end(), std::string("audioMuteAll")), 2) << student->userId();
        // An answer that waited goes out with the state of its moment: no
        // mute-all after the unmute-all.
        EXPECT_EQ(actions.back(), "audioUnmuteAll") << student->userId();
    }
}

} // namespace
