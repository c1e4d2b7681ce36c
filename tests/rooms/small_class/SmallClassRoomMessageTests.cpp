// Room messages in the small-class room against each sender's rights: who
// may start a share, stop one, mute everybody or free everybody, with the
// local user watching or sharing himself.
#include "tests/rooms/small_class/SmallClassRoomFixture.h"

#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "shell/widgets/ZRBaseButton.h"
#include "tests/rooms/support/RoomMessageCases.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;

namespace {

using namespace testsupport::roommessages;

class SmallClassRoomMessageTest : public SmallClassRoomFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The control bar of the room's existing video view, dereferenced without a check, so only
    // valid after openRoomAs has built the room.
    YBControlBar& bar() { return *room().existingVideoView()->controlBar(); }
};

// One run per entry of kCases: the local user logs in by the case's code, four others join, the
// case's setup runs, then the case's sender sends its command and the outcomes are compared.
TEST_P(SmallClassRoomMessageTest, EachCommandIsObeyedOnlyFromASenderWithTheRight)
{
    const auto& c = GetParam();
    openRoomAs(c.localCode);
    std::map<std::string, testsupport::ScriptedLessonParticipant*> others;
    // A case whose local code is kTeacher logs in as teacher 2001; any other code is taken to be
    // student 2010.
    const std::string own = c.localCode == std::string(kTeacher) ? "2001" : "2010";
    // Teacher, assistant and two students join, skipping the local user's own id, so the case's
    // sender must be one of the others or at() below throws.
    for (const char* id : { "2001", "2003", "2011", "2014" })
        if (id != own)
            others[id] = &join(id);
    auto& sender = *others.at(c.sender);
    // The situation before the command: a remote share by the teacher or by student 2014, a local
    // share through the bar's button and its confirmation sheet, or a teacher's mute-all.
    switch (c.before) {
    case Before::Nothing:
        break;
    case Before::TeacherShares:
        others.at("2001")->shareScreen({ 1440, 900 });
        break;
    case Before::StudentShares:
        others.at("2014")->shareScreen({ 1440, 900 });
        break;
    case Before::LocalShares:
        ui().click(*bar().shareScreenBtn());
        settle();
        ASSERT_TRUE(window().attachedSheet());
        ASSERT_TRUE(ui().answerSheet(window(), ModalResponse::FirstButton));
        // A further 0.25 s of simulated time after confirming the local share, before the common
        // settle below.
        advance(0.25);
        break;
    case Before::MutedByTeacher:
        others.at("2001")->sendGroupCommand("audioMuteAll");
        break;
    }
    settle();
    // Frame taken once the setup has settled, so a local share's strip can be checked unchanged
    // after the command.
    const auto stripBefore = window().frame();

    // The command goes out as a group command from the chosen sender; whether the room obeys
    // depends on that sender's rights.
    sender.sendGroupCommand(c.action);
    settle();

    // The same three outcomes are checked for every case: class status 2 against shareRuns, the
    // sharer id stored on the account (read as empty when unset) and whether the room holds the
    // microphone.
    EXPECT_EQ(state().classStatusType() == 2, c.shareRuns);
    EXPECT_EQ(QVAccount::getShareUserID().value_or(""), c.storedSharer);
    EXPECT_EQ(room().remoteMuteMsgStatus(), c.microphoneHeld);
    if (c.before == Before::LocalShares) {
        // The local share runs on, all of it.
        EXPECT_EQ(window().frame(), stripBefore);
        EXPECT_TRUE(bar().shareScreenBtn()->customStatus());
    }
}

// One test instance per entry of kCases.
INSTANTIATE_TEST_SUITE_P(RoomMessages, SmallClassRoomMessageTest, ::testing::ValuesIn(kCases));

} // namespace
