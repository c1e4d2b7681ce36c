/*
 * Prepares the one-to-one room's window each time it loads by loading or making its room
 * controller, and passes full-screen changes and the close request on to the room.
 */
#include "rooms/one_to_one/ZRVideoWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rooms/common/RoomWindowReuse.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "rooms/one_to_one/ZRVideoViewController.h"
#include "services/roomstate/ZRVideoOperationManager.h"

using namespace platform;

void ZRVideoWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    RoomWindowReuse::prepareLessonWindow(*host, m_lessonFrame, Color::rgb255(68, 68, 68),
        std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    // When the loader leaves the pointer empty, the controller is made directly below instead.
    RoomWindowReuse::loadRoomController(m_zrVideoVC, "ZRVideoViewController");
    if (!m_zrVideoVC) {
        // Not registered under its layout name: made directly, with the window's content size.
        m_zrVideoVC = create<ZRVideoViewController>();
        m_zrVideoVC->setPreferredViewFrame({ {}, host->contentRectForFrameRect(host->frame()).size });
    }
    setContentViewController(m_zrVideoVC);
    // This needs the room controller already in place, because it reaches the control bar through
    // the controller's video view.
    RoomWindowReuse::keepBarWhole(*host, *m_zrVideoVC->videoView()->controlBar(), ZRVideoView::kControlBarHeight);
}

void ZRVideoWindowController::windowDidEnterFullScreen(Window&)
{
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(true);
}

void ZRVideoWindowController::windowDidExitFullScreen(Window&)
{
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(false);
}

bool ZRVideoWindowController::windowShouldClose(Window&)
{
    if (m_zrVideoVC)
        m_zrVideoVC->closeApplication();
    // The answer is always false, so the window never closes from here; closing is left to what
    // the room decides.
    return false;
}
