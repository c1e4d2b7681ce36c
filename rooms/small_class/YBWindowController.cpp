/*
 * Restores and wires the small-class room window each time its load step runs. The load step goes
 * through the shared reuse helpers, loads the room controller, makes it the window's content and
 * ties the tile strip's paging to the window width. Later window events pass resizes and
 * full-screen state to the shared video operation manager and pass close requests to the room
 * controller.
 */
#include "rooms/small_class/YBWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/RoomWindowReuse.h"
#include "rooms/small_class/YBVideoView.h"
#include "rooms/small_class/YBViewController.h"
#include "services/roomstate/ZRVideoOperationManager.h"

using namespace platform;

void YBWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    // This controller is passed as the window's delegate, which lets the resize, full-screen and
    // close callbacks below reach it.
    RoomWindowReuse::prepareLessonWindow(*host, m_normalFrame, Color::black(),
        std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    RoomWindowReuse::loadRoomController(m_ybVC, "YBViewController");
    // If the room controller could not be loaded, the window keeps no content controller and the
    // strip paging is never set up.
    if (!m_ybVC)
        return;
    host->setContentViewController(m_ybVC);
    if (const auto& room = m_ybVC->existingVideoView())
        RoomWindowReuse::keepBarWhole(*host, *room->controlBar(), YBVideoView::kStripHeight + YBControlBar::kHeight);
    RoomWindowReuse::pageStripByWidth(*ZRVideoOperationManager::shareManager(), *host, SlotWidth);
}

void YBWindowController::windowDidResize(Window& window)
{
    RoomWindowReuse::followResize(*ZRVideoOperationManager::shareManager(), window, SlotWidth, m_ybVC.get());
}

void YBWindowController::windowDidEnterFullScreen(Window&)
{
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(true);
}

void YBWindowController::windowDidExitFullScreen(Window&)
{
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(false);
}

bool YBWindowController::windowShouldClose(Window&)
{
    if (m_ybVC)
        m_ybVC->closeApplication();
    // This always refuses the close; when a room controller exists, leaving is handed to its
    // closeApplication instead.
    return false;
}
