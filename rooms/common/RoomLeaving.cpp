#include "rooms/common/RoomLeaving.h"

#include "platform/ui/Window.h"
#include "platform/ui/WindowTypes.h"
#include "services/account/QVAccount.h"
#include "services/api/QVApiModel.h"
#include "shell/app/AppDelegate.h"

bool RoomLeaving::begin()
{
    if (m_phase != Phase::Running)
        return false;
    m_phase = Phase::Leaving;
    return true;
}

void RoomLeaving::leaveRemoteShareFullScreen(platform::Window& window)
{
    window.setCollectionBehavior(platform::CollectionBehavior::MoveToActiveSpace
        | platform::CollectionBehavior::FullScreenNone);
    if (window.isFullScreen())
        window.toggleFullScreen();
    window.setStyleMask(NormalStyleMask);
}

void RoomLeaving::reportOwnExit()
{
    auto own = QVAccount::getUserID();
    QVApiModel::agoraUserStatusLog(QVAccount::getMeetingID(), own, own,
        static_cast<std::int64_t>(QVApiModel::PresenceAction::Exit));
}

void RoomLeaving::showLoginWindow()
{
    if (auto delegate = AppDelegate::shared(); delegate && delegate->rootUserWindow())
        delegate->rootUserWindow()->makeKeyAndOrderFront();
}

void RoomLeaving::closeRoomWindow(platform::Window& window)
{
    window.orderOut();
    window.close();
}

void RoomLeaving::restoreRoomWindow(platform::Window& window, const std::string& title, const platform::Rect& frame)
{
    if (window.isFullScreen())
        window.toggleFullScreen();
    window.setStyleMask(NormalStyleMask);
    window.setLevel(platform::WindowLevel::Normal);
    window.setCollectionBehavior(platform::CollectionBehavior::Default);
    window.setTitle(title);
    window.setFrame(frame, platform::Display::Now);
}
