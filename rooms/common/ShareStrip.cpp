/*
 * Carries out the share steps every room repeats: holding and releasing the share button around
 * its question, asking the question, starting the capture, turning the room window into the
 * floating strip and back, and attaching or removing the share windows. holdButton and the closure
 * from releaseOf bracket the question. enterStrip comes before keepClearOf, and leaveStrip removes
 * the placement rule that keepClearOf installs; restorePlacement then puts the window back.
 * placeClearOf is the window-free geometry behind that rule.
 */
#include "rooms/common/ShareStrip.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "rooms/common/RoomLeaving.h"
#include "services/realtime/AgoraManager.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"

#include <algorithm>
#include <cmath>

using namespace platform;

bool ShareStrip::holdButton(ZRBaseButton& button)
{
    // The button's ignoresClick flag is the hold itself, so a press while it is already held
    // returns false and leaves the flag as it is.
    if (button.ignoresClick())
        return false;
    button.setIgnoresClick(true);
    return true;
}

std::function<void()> ShareStrip::releaseOf(ZRBaseButton& button)
{
    // The button is held weakly, so the closure does not keep it alive; if the button is gone by
    // the time the closure runs, it does nothing.
    return [weakButton = button.weakAs<ZRBaseButton>()] {
        if (auto pressed = weakButton.lock())
            pressed->setIgnoresClick(false);
    };
}

void ShareStrip::confirmToggle(bool stopping, const std::shared_ptr<View>& sheetParent,
    std::function<void()> confirmed, std::function<void()> cancelled)
{
    // Only the message and title keys differ between the two questions; the button labels and both
    // callbacks are passed the same way.
    if (stopping)
        ZRTools::alertMsg(localized("ALERT_STOP_SHARE_SCREEN_MSG"), localized("ALERT_STOP_SHARE_SCREEN_TITLE"),
            localized("ALERT_BUTTON_OK"), sheetParent, localized("ALERT_BUTTON_CANCEL"), std::move(confirmed),
            std::move(cancelled));
    else
        ZRTools::alertMsg(localized("ALERT_START_SHARE_SCREEN_MSG"), localized("ALERT_START_SHARE_SCREEN_TITLE"),
            localized("ALERT_BUTTON_OK"), sheetParent, localized("ALERT_BUTTON_CANCEL"), std::move(confirmed),
            std::move(cancelled));
}

bool ShareStrip::beginCapture(AgoraManager& agora, const Rect& area, const std::string& roomLabel)
{
    // Only a zero return from the capture call counts as started; any other value logs and returns
    // false.
    if (agora.beginShareScreenWindowByAgora(area) == 0)
        return true;
    Log::write(roomLabel + ": the screen capture did not start");
    return false;
}

void ShareStrip::enterStrip(Window& host)
{
    // Full screen and zoom are left before the style changes; the strip's frame is not set here.
    if (host.isFullScreen())
        host.toggleFullScreen();
    host.setZoomed(false);
    host.setTitleVisibility(TitleVisibility::Hidden);
    host.setTitlebarAppearsTransparent(true);
    // Replacing the whole mask with FullSizeContentView drops every other style bit, the title bar
    // and close button included.
    host.setStyleMask(WindowStyle::FullSizeContentView);
    host.setLevel(StripLevel);
}

void ShareStrip::leaveStrip(Window& host)
{
    host.setTitleVisibility(TitleVisibility::Visible);
    host.setTitlebarAppearsTransparent(false);
    host.setStyleMask(RoomLeaving::NormalStyleMask);
    host.setLevel(WindowLevel::Normal);
    // Clearing the placement rule ends keepClearOf's redirection; without this, the restored
    // window would still be pushed off the old shared frame.
    host.setDesktopPlaceRule(nullptr);
}

void ShareStrip::restorePlacement(Window& host, const WindowPlacement& before)
{
    host.setPlacement(before);
    host.display();
}

void ShareStrip::attach(Window& host, std::initializer_list<std::shared_ptr<Window>> windows)
{
    // KeepsPlace means that moving the strip leaves these windows where they are.
    for (const auto& window : windows)
        host.addChildWindow(window, WindowOrdering::Above, ChildMotion::KeepsPlace);
}

void ShareStrip::keepClearOf(Window& host, const std::shared_ptr<Window>& shared)
{
    // The shared frame is held weakly, and the host's frame at install time is captured as the
    // fallback, so a refused offer sends the strip back to where it stood when the rule was set.
    host.setDesktopPlaceRule([weakShared = std::weak_ptr<Window>(shared), home = host.frame()](const Rect& offered) {
        auto frame = weakShared.lock();
        // Once the frame is gone or hidden, every offer is accepted unchanged.
        if (!frame || !frame->isVisible())
            return offered;
        // Screens are read on each offer, so a display added or removed since the rule was
        // installed is counted.
        std::vector<Rect> screens;
        for (const auto& screen : Screen::screens())
            screens.push_back(screen->frame());
        return placeClearOf(offered, frame->frame(), home, screens);
    });
}

Rect ShareStrip::placeClearOf(const Rect& offered, const Rect& shared, const Rect& fallback, const std::vector<Rect>& screens)
{
    if (!offered.intersects(shared))
        return offered;
    const Size size = offered.size;
    // Each of the four candidates keeps the offered size and touches the frame on one side: the
    // first two keep the offered x, and the last two keep the offered y.
    const Rect beside[] {
        { { offered.x(), shared.minY() - size.height }, size },
        { { offered.x(), shared.maxY() }, size },
        { { shared.minX() - size.width, offered.y() }, size },
        { { shared.maxX(), offered.y() }, size },
    };
    auto distance = [&offered](const Rect& place) {
        return std::hypot(place.x() - offered.x(), place.y() - offered.y());
    };
    // The fallback is the starting best, so a candidate must be strictly closer to win. For
    // example, with the offer at (100,100), the fallback at (400,100) and a shown candidate at
    // (100,40), 60 < 300, so the candidate is taken.
    Rect nearest = fallback;
    for (const auto& place : beside) {
        // A candidate counts only when a single screen contains it whole; one straddling two
        // screens is skipped.
        const bool shown = std::any_of(screens.begin(), screens.end(), [&place](const Rect& screen) { return screen.contains(place); });
        if (shown && distance(place) < distance(nearest))
            nearest = place;
    }
    return nearest;
}

void ShareStrip::detachAndHide(const std::shared_ptr<Window>& host, std::initializer_list<std::shared_ptr<Window>> windows)
{
    for (const auto& window : windows) {
        // Null entries are skipped, so windows that were never created may be passed.
        if (!window)
            continue;
        // Without a host, the windows are still ordered out.
        if (host)
            host->removeChildWindow(window);
        window->orderOut();
    }
}
