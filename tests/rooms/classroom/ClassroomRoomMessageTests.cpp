// Room messages in the classroom against each sender's rights: who may
// start a share, stop one, mute everybody or free everybody, with the local
// user watching or sharing himself.
#include "tests/rooms/classroom/ClassroomFixture.h"

#include "rooms/classroom/YBControlBar.h"
#include "services/account/QVAccount.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/RoomMessageCases.h"
#include "tests/support/lesson/ViewLookup.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;
using testsupport::PressResult;

namespace {

using namespace testsupport::roommessages;

class ClassroomRoomMessageTest : public ClassroomFixture, public ::testing::WithParamInterface<Case> { };

TEST_P(ClassroomRoomMessageTest, EachCommandIsObeyedOnlyFromASenderWithTheRight)
{
    const auto& c = GetParam();
    join(c.localCode);
    std::map<std::string, testsupport::ScriptedLessonParticipant> others;
    // The local user is the teacher when the case joins with the teacher's code, else student
    // 2010; that id is skipped below so no one joins twice.
    const std::string own = c.localCode == std::string(kTeacher) ? "2001" : "2010";
    for (const char* id : { "2001", "2003", "2011", "2014" })
        if (id != own)
            others.emplace(id, participant(id)).first->second.join();
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::TeacherShares:
        others.at("2001").shareScreen({ 1440, 900 });
        break;
    case Before::StudentShares:
        others.at("2014").shareScreen({ 1440, 900 });
        break;
    case Before::LocalShares:
        // A local share goes through the sheet this press opens, answered with its first button;
        // the quarter second lets the share begin before the command arrives.
        ASSERT_EQ(testsupport::pressButton(*ui, area()->controlBar(), "shareScreenBtn"), PressResult::Pressed);
        settle();
        ASSERT_TRUE(window()->attachedSheet());
        ASSERT_TRUE(ui->answerSheet(*window(), ModalResponse::FirstButton));
        advance(0.25);
        break;
    case Before::MutedByTeacher:
        others.at("2001").sendRoomRecord("audioMuteAll");
        break;
    }
    settle();
    // Taken after the setup has settled, so the later comparison sees only what the command itself
    // does to the window.
    const auto frameBefore = window()->frame();

    others.at(c.sender).sendRoomRecord(c.action);
    settle();

    // The test reads status 2 as a running share; an absent stored sharer compares as the empty
    // string.
    EXPECT_EQ(state()->classStatusType() == 2, c.shareRuns);
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), c.storedSharer);
    EXPECT_EQ(controller()->remoteMuteMsgStatus(), c.microphoneHeld);
    // While the local user shares, the command must leave both his window size and his share
    // button's on state untouched.
    if (c.before == Before::LocalShares) {
        EXPECT_EQ(window()->frame(), frameBefore);
        EXPECT_TRUE(area()->controlBar()->shareScreenBtn()->customStatus());
    }
}

// One run per entry of kCases.
INSTANTIATE_TEST_SUITE_P(RoomMessages, ClassroomRoomMessageTest, ::testing::ValuesIn(kCases));

} // namespace
