#include "tests/rooms/classroom/CRViewFixture.h"

#include "rooms/classroom/YBControlBar.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class CRViewControlBarTest : public CRViewFixture {
protected:
    void SetUp() override
    {
        CRViewFixture::SetUp();
        makeArea(2);
    }
    bool barShown() { return !area->controlBar()->isHidden(); }
    void shareLocally()
    {
        state->setClassStatusType(2);
        QVAccount::saveShareUserID(std::string("1"));
    }
    // Points in the window, from its bottom edge.
    static constexpr Point Middle { 500, 400 };
    static constexpr Point NearBottom { 500, 50 };
};

TEST_F(CRViewControlBarTest, WithoutMovementTheBarHidesAtTheFifthTick)
{
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    EXPECT_TRUE(barShown());
    advance(4.999);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(area->timeCountFlag(), 4);
    advance(0.001);
    EXPECT_FALSE(barShown());
    EXPECT_EQ(listener->hidden, 1);
    EXPECT_FALSE(area->barTimer());
    EXPECT_EQ(area->timeCountFlag(), 0);

    // Movement shows it again and counts from 0.
    area->mouseMoved(mouse(EventType::MouseMoved, Middle));
    EXPECT_TRUE(barShown());
    advance(3);
    area->mouseMoved(mouse(EventType::MouseMoved, Middle));
    advance(4.5);
    EXPECT_TRUE(barShown());
}

TEST_F(CRViewControlBarTest, NearTheBottomEdgeTheBarStaysUp)
{
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseMoved(mouse(EventType::MouseMoved, NearBottom));
    EXPECT_FALSE(area->barTimer());
    advance(30);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(listener->hidden, 0);
}

TEST_F(CRViewControlBarTest, TheSharerNeverLosesTheBar)
{
    shareLocally();
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseMoved(mouse(EventType::MouseMoved, Middle));
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    area->displayControlBar(false);
    area->hiddenControlBar();
    area->initBarTimer();
    advance(10);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(listener->hidden, 0);
}

TEST_F(CRViewControlBarTest, LeavingTheAreaHidesTheBarUnlessAPopUpIsOpenOrAMenuWasAnnounced)
{
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    advance(0.249);
    EXPECT_TRUE(barShown());
    advance(0.001);
    EXPECT_FALSE(barShown());

    // The volume panel is open: leaving keeps the bar, the fifth tick does not.
    area->setHasPopView(true);
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    advance(1);
    EXPECT_TRUE(barShown());
    advance(4);
    EXPECT_FALSE(barShown());
    area->setHasPopView(false);

    // A device menu pops up over the area: that one exit is let pass.
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->setIgnoreExitedEvent(true);
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    advance(0.5);
    EXPECT_TRUE(barShown());
    EXPECT_FALSE(area->ignoreExitedEvent());
}

TEST_F(CRViewControlBarTest, OneTimerHowEverOftenItIsStartedAndAMouseUpTellsTheRoom)
{
    area->initBarTimer();
    auto first = area->barTimer();
    area->initBarTimer();
    EXPECT_EQ(area->barTimer(), first);
    area->mouseUp(mouse(EventType::LeftMouseUp, Middle));
    EXPECT_EQ(listener->clicks, 1);
}

TEST_F(CRViewControlBarTest, TheDelayedHideDoesNotRunOnceTheAreaIsGone)
{
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    // The room leaves: the area comes out of the window and is let go.
    area->stopTimer();
    window->setContentView(create<View>());
    std::weak_ptr<CRView> gone = area;
    area.reset();
    EXPECT_TRUE(gone.expired());
    advance(1);
    EXPECT_EQ(listener->hidden, 0);
}

TEST_F(CRViewControlBarTest, TheDelayedHideDoesNotRunOnceTheAreaLeftItsWindow)
{
    area->mouseEntered(mouse(EventType::MouseEntered, Middle));
    area->mouseExited(mouse(EventType::MouseExited, Middle));
    // Out of the window but still held (a room window reused for the next
    // lesson): the hide it had coming is cancelled, not merely let go.
    area->stopTimer();
    window->setContentView(create<View>());
    ASSERT_FALSE(area->window());
    advance(1);
    EXPECT_EQ(listener->hidden, 0);
}

} // namespace
