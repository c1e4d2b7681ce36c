#include "rooms/classroom/CRWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRViewController.h"
#include "rooms/common/RoomLeaving.h"
#include "services/roomstate/CROperationManager.h"

#include <cmath>

using namespace platform;

void CRWindowController::windowDidLoad()
{
    WindowController::windowDidLoad();
    auto host = window();
    const auto title = localized("WINDOW_TITLE_QUORIVALE");
    if (!m_normalFrame)
        m_normalFrame = host->frame();
    else
        // A later lesson: whatever the last one made of the window (a
        // sharer's strip, a full screen, the online count as title) goes.
        RoomLeaving::restoreRoomWindow(*host, title, *m_normalFrame);
    host->setTitle(title);
    host->setBackgroundColor(Color::black());
    host->setDelegate(std::dynamic_pointer_cast<WindowDelegate>(sharedAs<WindowController>()));
    if (m_ybVC)
        m_ybVC->viewDidLoad();
    else
        m_ybVC = std::dynamic_pointer_cast<CRViewController>(ViewController::fromLayout("CRViewController"));
    if (!m_ybVC)
        return;
    host->setContentViewController(m_ybVC);
    // The strip pages by the window's own width, the reused window's too.
    auto state = CROperationManager::shareManager();
    const auto width = std::trunc(host->frame().width());
    state->setMaxDisplayWidth(static_cast<std::int64_t>(width));
    state->setMaxDisplayCount(static_cast<std::int64_t>(width / SlotWidth));
}

void CRWindowController::windowDidResize(Window& window)
{
    auto state = CROperationManager::shareManager();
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

bool CRWindowController::windowShouldClose(Window&)
{
    if (m_ybVC)
        m_ybVC->closeApplication();
    return false;
}
