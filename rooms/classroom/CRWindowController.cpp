/*
 * Sets up the classroom window and hands it to its room controller. windowDidLoad prepares the
 * window, loads the controller and makes it the window's content. Resizes are forwarded together
 * with the controller, and a close request goes to the controller's closeApplication.
 */
#include "rooms/classroom/CRWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/RoomWindowReuse.h"
#include "services/roomstate/CROperationManager.h"

using namespace platform;

void CRWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    RoomWindowReuse::prepareLessonWindow(*host, m_normalFrame, Color::black(),
        std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    RoomWindowReuse::loadRoomController(m_ybVC, "CRViewController");
    // Without a loaded controller the window keeps only its preparation, with no content, no bar
    // limit and no strip paging.
    if (!m_ybVC)
        return;
    host->setContentViewController(m_ybVC);
    if (const auto& room = m_ybVC->existingVideoView())
        RoomWindowReuse::keepBarWhole(*host, *room->controlBar(), CRView::StripHeight + CRView::ControlBarHeight);
    RoomWindowReuse::pageStripByWidth(*CROperationManager::shareManager(), *host, SlotWidth);
}

void CRWindowController::windowDidResize(Window& window)
{
    RoomWindowReuse::followResize(*CROperationManager::shareManager(), window, SlotWidth, m_ybVC.get());
}

bool CRWindowController::windowShouldClose(Window&)
{
    if (m_ybVC)
        m_ybVC->closeApplication();
    // Returning false keeps the window open; whether the room ends is left to closeApplication.
    return false;
}
