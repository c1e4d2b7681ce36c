/*
 * Checks RoomLeaving's guard that lets a lesson be left once until reset, and its static helpers
 * that close a room window, restore it for the next lesson and bring it out of full screen. A UI
 * driver exists only between the base fixture's setup and teardown.
 */
#include "rooms/common/RoomLeaving.h"

#include "platform/ui/UIDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTypes.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

#include <optional>

using namespace platform;

namespace {

class RoomLeavingTest : public testsupport::ProcessFixture {
protected:
    void SetUp() override
    {
        ProcessFixture::SetUp();
        // Made after the base setup and dropped before the base teardown, in reverse order.
        m_ui.emplace();
    }
    void TearDown() override
    {
        m_ui.reset();
        ProcessFixture::TearDown();
    }

private:
    std::optional<UIDriver> m_ui;
};

TEST_F(RoomLeavingTest, ALessonIsLeftOnceUntilTheNextOneStarts)
{
    // A new guard is running; begin succeeds once, then refuses both during the leave and after
    // finish, until reset starts the next lesson.
    RoomLeaving leaving;
    EXPECT_TRUE(leaving.isRunning());
    EXPECT_TRUE(leaving.begin());
    EXPECT_FALSE(leaving.begin()) << "the clock asking while the room is on its way out";
    leaving.finish();
    EXPECT_FALSE(leaving.begin()) << "a step queued before the close";
    EXPECT_EQ(leaving.phase(), RoomLeaving::Phase::Left);
    leaving.reset();
    EXPECT_TRUE(leaving.begin());
}

TEST_F(RoomLeavingTest, AReusedWindowIsALessonWindowAgainWhateverTheLastLessonMadeOfIt)
{
    auto window = create<Window>(Rect { 200, 200, 1080, 680 }, RoomLeaving::NormalStyleMask);
    window->makeKeyAndOrderFront();
    // The last lesson left it as a sharer's control strip floating above the others.
    window->setStyleMask(WindowStyle::Borderless);
    window->setLevel(WindowLevel::Floating);
    window->setFrame({ 400, 0, 656, 56 });
    window->setTitle("3 online");
    RoomLeaving::closeRoomWindow(*window);
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(window->isVisible());

    // The restore sets the style mask, level, title and frame, whatever the window was left as.
    RoomLeaving::restoreRoomWindow(*window, "Lesson", { 200, 200, 1080, 680 });
    EXPECT_EQ(window->styleMask(), RoomLeaving::NormalStyleMask);
    EXPECT_EQ(window->level(), WindowLevel::Normal);
    EXPECT_EQ(window->title(), "Lesson");
    EXPECT_EQ(window->frame(), (Rect { 200, 200, 1080, 680 }));
}

TEST_F(RoomLeavingTest, LeavingARemoteShareInFullScreenGivesTheNormalWindowBack)
{
    auto window = create<Window>(Rect { 200, 200, 1080, 680 }, RoomLeaving::NormalStyleMask);
    window->makeKeyAndOrderFront();
    window->setCollectionBehavior(CollectionBehavior::FullScreenPrimary);
    window->toggleFullScreen();
    ASSERT_TRUE(window->isFullScreen());
    RoomLeaving::leaveRemoteShareFullScreen(*window);
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->styleMask(), RoomLeaving::NormalStyleMask);
    // Besides ending full screen, leaving it sets the collection behaviour to moving to the active
    // space without full screen.
    EXPECT_EQ(window->collectionBehavior(), CollectionBehavior::MoveToActiveSpace | CollectionBehavior::FullScreenNone);
}

} // namespace
