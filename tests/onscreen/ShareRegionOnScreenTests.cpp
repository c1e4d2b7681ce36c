// The screen share sends what lies inside its green frame: a pattern at the
// frame's inside corners arrives at the corners of the captured picture,
// under a window manager that decorates windows and without one.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "platform/ui/Screen.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "services/roomstate/CROperationManager.h"
#include "shell/widgets/ZRBaseButton.h"

#include <gtest/gtest.h>

using testsupport::RoomKind;

namespace {

class ShareRegionOnScreenTest : public OnScreenLessonFixture {
protected:
    std::shared_ptr<CRViewController> controller() const
    {
        return std::dynamic_pointer_cast<CRWindowController>(room)->ybVC();
    }

    // Shares the screen as the teacher does, through the bar's button and
    // the question's first button.
    void startShare()
    {
        join(RoomKind::Classroom, "732001");
        auto host = room->window();
        clickView(*controller()->existingVideoView()->controlBar()->shareScreenBtn());
        ASSERT_TRUE(run([&] { return host->attachedSheet() != nullptr; })) << "no question before the share";
        auto confirm = sheetButton(*host, platform::ModalResponse::FirstButton);
        ASSERT_TRUE(confirm);
        clickView(*confirm);
        auto overlay = [&] { return controller()->existingShareScreenWindow(); };
        ASSERT_TRUE(run([&] { return overlay() && overlay()->isVisible() && isViewable(xid(*overlay())); }, 30))
            << "the share never started";
        settle();
    }

    void checkTheCornersArrive()
    {
        startShare();
        if (HasFatalFailure())
            return;
        expectCaptureIsTheInsideOf(controller()->existingShareScreenWindow()->frame(), ZRShareScreenWindow::kFrameWidth);
    }
};

TEST_F(ShareRegionOnScreenTest, APatternAtTheFramesInsideCornersArrivesAtThePicturesCorners)
{
    startLessonService();
    checkTheCornersArrive();
}

// The same on a bare X server: nothing decorates or moves the windows.
class ShareRegionWithoutManagerOnScreenTest : public ShareRegionOnScreenTest {
protected:
    bool wantsWindowManager() const override { return false; }
};

TEST_F(ShareRegionWithoutManagerOnScreenTest, APatternAtTheFramesInsideCornersArrivesAtThePicturesCorners)
{
    startLessonService();
    checkTheCornersArrive();
}

} // namespace
