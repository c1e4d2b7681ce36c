#include "rooms/one_to_one/ZRVideoWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/one_to_one/ZRVideoViewController.h"
#include "services/roomstate/ZRVideoOperationManager.h"

using namespace platform;

void ZRVideoWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    if (m_zrVideoVC) {
        // The last lesson may have left the window as a sharer's strip or in full screen.
        RoomLeaving::restoreRoomWindow(*host, localized("WINDOW_TITLE_QUORIVALE"), m_lessonFrame);
    } else {
        m_lessonFrame = host->frame();
    }
    host->setTitle(localized("WINDOW_TITLE_QUORIVALE"));
    host->setBackgroundColor(Color::rgb255(68, 68, 68));
    host->setDelegate(std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    if (m_zrVideoVC) {
        m_zrVideoVC->viewDidLoad();
    } else {
        m_zrVideoVC = std::dynamic_pointer_cast<ZRVideoViewController>(ViewController::fromLayout("ZRVideoViewController"));
        if (!m_zrVideoVC) {
            // Not registered under its layout name: made directly, with the window's content size.
            m_zrVideoVC = create<ZRVideoViewController>();
            m_zrVideoVC->setPreferredViewFrame({ {}, host->contentRectForFrameRect(host->frame()).size });
        }
    }
    setContentViewController(m_zrVideoVC);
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
    return false;
}
