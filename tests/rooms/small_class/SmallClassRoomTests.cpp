// End-to-end lessons of the small-class room: the room opened by its layout
// name, the other participants scripted through the simulated services.
#include "tests/rooms/small_class/SmallClassRoomFixture.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/WindowRenderer.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
#include "services/account/QVAccount.h"
#include "services/realtime/RoomNotificationNames.h"
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "whiteboard/Brush/Canvas.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class SmallClassRoomTest : public SmallClassRoomFixture {
protected:
    std::shared_ptr<YBUserVideoStream> tile(const std::string& userId)
    {
        auto found = state().userStreamDic().find(userId);
        return found == state().userStreamDic().end() ? nullptr : std::dynamic_pointer_cast<YBUserVideoStream>(found->second);
    }
    YBVideoView& root() { return *room().existingVideoView(); }
    YBControlBar& bar() { return *root().controlBar(); }
    YBUserBigAreaView& bigView() { return *root().userBigAreaView(); }
    // What the simulated service shows in `view`: "camera of 2001", "screen of 2013" or "nothing".
    static std::string pictureIn(const std::shared_ptr<View>& view)
    {
        auto picture = media().pictureForView(view.get());
        if (!picture)
            return "nothing";
        return std::string(picture->source == RtcVideoSource::Screen ? "screen" : "camera") + " of "
            + std::to_string(picture->uid);
    }
    // Presses `button` in the bar and answers the confirmation it opens with OK.
    void pressAndConfirm(ZRBaseButton& button, Window& sheetHost)
    {
        ui().click(button);
        settle();
        ASSERT_TRUE(sheetHost.attachedSheet()) << "a confirmation opens";
        ASSERT_TRUE(ui().answerSheet(sheetHost, ModalResponse::FirstButton));
        settle();
    }
};

TEST_F(SmallClassRoomTest, JoiningShowsTheTeacherBigAndTheOthersInTheStripAndReportsPresenceForLessonUsers)
{
    openRoomAs(kStudentCode);
    EXPECT_EQ(state().onlineUsers(), std::vector<std::string> { "2010" });
    EXPECT_EQ(bigView().userId(), "2010") << "alone, the local user is big";
    EXPECT_TRUE(root().userAreaView()->isHidden()) << "no strip for one user";

    join("2011");
    join("2001");
    EXPECT_EQ(state().onlineUsers(), (std::vector<std::string> { "2001", "2010", "2011" }));
    EXPECT_EQ(bigView().userId(), "2001");
    EXPECT_EQ(root().userAreaView()->userBigID(), "2001");
    ASSERT_TRUE(tile("2001"));
    EXPECT_EQ(bigView().tempCanvas(), tile("2001")->userCanvas()) << "the teacher's video is shown large";
    EXPECT_EQ(pictureIn(bigView().tempCanvas()), "camera of 2001");
    EXPECT_EQ(pictureIn(tile("2011")->userCanvas()), "camera of 2011");
    EXPECT_FALSE(root().userAreaView()->isHidden());
    EXPECT_EQ(tile("2011")->superview(), root().userAreaView()->videoStreamView());
    EXPECT_EQ(bigView().nameLabel()->text(), "Teacher Wen");

    auto reports = presenceOnceThereAre(3);
    EXPECT_EQ(reports, (std::vector<std::string> { "2001 enter", "2010 enter", "2011 enter" }));
}

} // namespace
