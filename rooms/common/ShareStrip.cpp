#include "rooms/common/ShareStrip.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"
#include "rooms/common/RoomLeaving.h"
#include "services/realtime/AgoraManager.h"
#include "services/util/ZRTools.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

bool ShareStrip::holdButton(ZRBaseButton& button)
{
    if (button.ignoresClick())
        return false;
    button.setIgnoresClick(true);
    return true;
}

std::function<void()> ShareStrip::releaseOf(ZRBaseButton& button)
{
    return [weakButton = button.weakAs<ZRBaseButton>()] {
        if (auto pressed = weakButton.lock())
            pressed->setIgnoresClick(false);
    };
}

void ShareStrip::confirmToggle(bool stopping, const std::shared_ptr<View>& sheetParent,
    std::function<void()> confirmed, std::function<void()> cancelled)
{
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
    if (agora.beginShareScreenWindowByAgora(area) == 0)
        return true;
    Log::write(roomLabel + ": the screen capture did not start");
    return false;
}

void ShareStrip::enterStrip(Window& host)
{
    if (host.isFullScreen())
        host.toggleFullScreen();
    host.setZoomed(false);
    host.setTitleVisibility(TitleVisibility::Hidden);
    host.setTitlebarAppearsTransparent(true);
    host.setStyleMask(WindowStyle::FullSizeContentView);
    host.setLevel(StripLevel);
}

void ShareStrip::leaveStrip(Window& host)
{
    host.setTitleVisibility(TitleVisibility::Visible);
    host.setTitlebarAppearsTransparent(false);
    host.setStyleMask(RoomLeaving::NormalStyleMask);
    host.setLevel(WindowLevel::Normal);
}

void ShareStrip::restorePlacement(Window& host, const WindowPlacement& before)
{
    host.setPlacement(before);
    host.display();
}

void ShareStrip::attach(Window& host, std::initializer_list<std::shared_ptr<Window>> windows)
{
    for (const auto& window : windows)
        host.addChildWindow(window, WindowOrdering::Above);
}

void ShareStrip::detachAndHide(const std::shared_ptr<Window>& host, std::initializer_list<std::shared_ptr<Window>> windows)
{
    for (const auto& window : windows) {
        if (!window)
            continue;
        if (host)
            host->removeChildWindow(window);
        window->orderOut();
    }
}
