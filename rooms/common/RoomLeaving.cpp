/*
 * Carries out the leaving steps declared beside it: a three-phase guard so that a lesson is left
 * only once, and static helpers for the room window, the exit report and the login window. The
 * full-screen helpers keep RoomOperationState's currentEnterFullScreen flag in step with the
 * window. A full screen is entered for a share only when the room sets that flag, and it is left
 * again only when the flag is set. confirmLeaving locks the finish button with its click lock for
 * as long as an alert is open, and both of the alert's answers unlock it.
 */
#include "rooms/common/RoomLeaving.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowTypes.h"
#include "services/account/QVAccount.h"
#include "services/api/QVApiModel.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/roomstate/RoomOperationState.h"
#include "services/util/ZRTools.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"

namespace {

// Long enough to be read on the login window that comes back.
constexpr double kOpenedElsewhereMessageSeconds { 8 };

} // namespace

// Running is the only phase that moves on, so a caller during Leaving or after Left gets false;
// reset is the only way back to Running.
bool RoomLeaving::begin()
{
    if (m_phase != Phase::Running)
        return false;
    m_phase = Phase::Leaving;
    return true;
}

void RoomLeaving::leaveMessaging() { AgoraRtmManager::shareInstance()->leaveServer(); }

void RoomLeaving::leaveRemoteShareFullScreen(platform::Window& window)
{
    // Full screen is first taken off the window's collection behaviour. The window leaves full
    // screen only if it is in one, and mask 15 is set again in either case.
    window.setCollectionBehavior(platform::CollectionBehavior::MoveToActiveSpace
        | platform::CollectionBehavior::FullScreenNone);
    if (window.isFullScreen())
        window.toggleFullScreen();
    window.setStyleMask(NormalStyleMask);
}

bool RoomLeaving::leaveSharedFullScreen(RoomOperationState& state, platform::Window* window)
{
    // Nothing is touched unless the class status is 2 and the room noted entering full screen
    // itself.
    if (state.classStatusType() != 2 || !state.currentEnterFullScreen())
        return false;
    // With a window, leaveFullScreenEnteredForShare does the work, and its own flag check gives
    // the result.
    if (window)
        return leaveFullScreenEnteredForShare(state, *window);
    state.setCurrentEnterFullScreen(false);
    return true;
}

bool RoomLeaving::enterFullScreenForShare(RoomOperationState& state, platform::Window& window)
{
    // A full screen the room already noted, or one the viewer chose, counts as already there. The
    // flag is set only for a full screen this call entered, and the leave path checks that flag.
    if (state.currentEnterFullScreen() || window.isFullScreen())
        return false;
    window.setCollectionBehavior(platform::CollectionBehavior::FullScreenPrimary);
    window.toggleFullScreen();
    state.setCurrentEnterFullScreen(true);
    return true;
}

bool RoomLeaving::leaveFullScreenEnteredForShare(RoomOperationState& state, platform::Window& window)
{
    // Without the flag, any full screen is the viewer's own, so it stays and false comes back.
    if (!state.currentEnterFullScreen())
        return false;
    leaveRemoteShareFullScreen(window);
    state.setCurrentEnterFullScreen(false);
    return true;
}

void RoomLeaving::showAfterRemoteShare(platform::Window& window)
{
    // Only a hidden window is brought to the front, so a visible one keeps its place in the window
    // order.
    if (!window.isVisible())
        window.makeKeyAndOrderFront();
}

void RoomLeaving::restoreAfterRemoteShare(platform::Window& window)
{
    // A window in full screen keeps its style mask, which leaves the viewer's own full screen
    // undisturbed.
    if (!window.isFullScreen())
        window.setStyleMask(NormalStyleMask);
    showAfterRemoteShare(window);
}

void RoomLeaving::confirmLeaving(ZRBaseButton& button, const std::shared_ptr<platform::View>& sheetParent,
    std::function<void()> leave)
{
    // An open question already holds the lock, so a second click shows no second alert.
    if (button.ignoresClick())
        return;
    button.setIgnoresClick(true);
    // The release holds the button weakly, so an answer after the button is gone does nothing.
    // Both the confirm path and the cancel path call it.
    auto release = [weakButton = button.weakAs<ZRBaseButton>()] {
        if (auto pressed = weakButton.lock())
            pressed->setIgnoresClick(false);
    };
    ZRTools::alertMsg(
        platform::localized("ALERT_LIVE_AUTO_CLOSE"), platform::localized("ALERT_EXIT_LIVE_ROOM"),
        platform::localized("ALERT_BUTTON_OK"), sheetParent, platform::localized("ALERT_BUTTON_CANCEL"),
        [leave = std::move(leave), release] {
            // leave runs before the button is unlocked; an empty leave just unlocks it.
            if (leave)
                leave();
            release();
        },
        release);
}

void RoomLeaving::detachChildWindow(platform::Window* host, const std::shared_ptr<platform::Window>& child)
{
    // A null host skips only the detach; the child is ordered out either way, and dropChildWindow
    // makes sure it is not null.
    if (host)
        host->removeChildWindow(child);
    child->orderOut();
}

void RoomLeaving::leaveForLessonOpenedElsewhere(const char* room, const std::function<void()>& leave)
{
    // The log line is written first; the message follows leave, so it comes after the room's own
    // steps out and stays for 8 seconds.
    platform::Log::write(std::string(room) + ": this login holds the lesson on another computer now; leaving it here");
    leave();
    TimedMessage::show(platform::localized("OVERLAY_MSG_LESSON_OPENED_ELSEWHERE"), kOpenedElsewhereMessageSeconds);
}

void RoomLeaving::reportOwnExit()
{
    // The own id is passed twice, once as the target and once as the reporter; the Exit action is
    // sent as its integer value.
    auto own = QVAccount::getUserID();
    QVApiModel::agoraUserStatusLog(QVAccount::getMeetingID(), own, own,
        static_cast<std::int64_t>(QVApiModel::PresenceAction::Exit));
}

void RoomLeaving::showLoginWindow()
{
    // Nothing happens when there is no app delegate or it holds no login window.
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
    // Full screen is left first. Then mask 15, the normal level, the default collection behaviour
    // and the title are set, so the frame set last lands on a plain window, and it is applied at
    // once.
    if (window.isFullScreen())
        window.toggleFullScreen();
    window.setStyleMask(NormalStyleMask);
    window.setLevel(platform::WindowLevel::Normal);
    window.setCollectionBehavior(platform::CollectionBehavior::Default);
    window.setTitle(title);
    window.setFrame(frame, platform::Display::Now);
}
