#pragma once

// A classroom lesson on screen carried by the simulated services, with the
// parts of the teacher's room that the sharer's tests press and read.
#include "tests/onscreen/OnScreenLessonFixture.h"

#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/CRWindowController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"

#include <memory>

class ClassroomOnScreenFixture : public OnScreenLessonFixture {
protected:
    void SetUp() override
    {
        OnScreenLessonFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        startLessonService();
    }

    std::shared_ptr<CRViewController> controller() const
    {
        return std::dynamic_pointer_cast<CRWindowController>(room)->ybVC();
    }
    std::shared_ptr<YBControlBar> bar() const { return controller()->existingVideoView()->controlBar(); }
    std::shared_ptr<ZRShareScreenWindow> overlay() const { return controller()->existingShareScreenWindow(); }
};
