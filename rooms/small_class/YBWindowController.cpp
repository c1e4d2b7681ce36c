#include "rooms/small_class/YBWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/small_class/YBViewController.h"
#include "services/roomstate/ZRVideoOperationManager.h"

#include <cmath>

using namespace platform;

void YBWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    const auto title = localized("WINDOW_TITLE_QUORIVALE");
    if (!m_normalFrame)
        m_normalFrame = host->frame();
    else
        // A later lesson: whatever the last one made of the window (a
        // sharer's strip, a full screen) goes.
        RoomLeaving::restoreRoomWindow(*host, title, *m_normalFrame);
    host->setTitle(title);
    host->setBackgroundColor(Color::black());
    host->setDelegate(std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    if (m_ybVC)
        m_ybVC->viewDidLoad();
    else
        m_ybVC = std::dynamic_pointer_cast<YBViewController>(ViewController::fromLayout("YBViewController"));
    if (!m_ybVC)
        return;
    host->setContentViewController(m_ybVC);
    auto state = ZRVideoOperationManager::shareManager();
    const auto width = std::trunc(host->frame().width());
    state->setMaxDisplayWidth(static_cast<std::int64_t>(width));
    state->setMaxDisplayCount(static_cast<std::int64_t>(width / SlotWidth));
}

void YBWindowController::windowDidResize(Window& window)
{
    auto state = ZRVideoOperationManager::shareManager();
    if (state->classStatusType() == 2)
        return;
    const auto width = std::trunc(window.frame().width());
    state->setMaxDisplayWidth(static_cast<std::int64_t>(width));
    state->setMaxDisplayCount(static_cast<std::int64_t>(width / SlotWidth));
    if (!m_ybVC)
        return;
    if (state->ybType() == 2)
        m_ybVC->modifyShowAllLocalLayout();
    else
        m_ybVC->modifyLecturerLocalLayout();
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
    return false;
}
