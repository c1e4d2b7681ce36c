/*
 * Shows one timed message at a time, held in a process-wide slot. showWaitingWithTitle asks
 * customView for a new overlay, which takes the previous one away and becomes the held one. A
 * later main-queue turn shows it over the key window, and a timer ends it after the given seconds.
 * Each deferred step first checks that its overlay is still the held one, so a replaced message is
 * neither shown nor allowed to end the newer message.
 */
#include "shell/messages/CustomTipsHUD.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "services/api/TimedMessage.h"
#include "shell/messages/OverlayView.h"

using namespace platform;

namespace {

// The slot is shared by the whole process under the key "CustomTipsHUD" and starts out empty.
std::shared_ptr<OverlayView>& held()
{
    return processWideSlot("CustomTipsHUD", [] { return std::shared_ptr<OverlayView> {}; });
}

// Hides the overlay first, then drops it from whatever view holds it.
void takeAway(OverlayView& overlay)
{
    overlay.endOverlay();
    overlay.removeFromSuperview();
}

} // namespace

void CustomTipsHUD::showWaitingWithTitle(const std::string& title, double seconds)
{
    if (!RunLoop::main().isMainThread()) {
        // The overlay is a view; views are made on the main thread only.
        dispatchMain([title, seconds] { showWaitingWithTitle(title, seconds); });
        return;
    }
    std::weak_ptr<OverlayView> overlay = customView();
    // Showing waits for a later main-queue turn. The lambda keeps the overlay only weakly, so once
    // it is replaced the held slot decides whether it still lives.
    dispatchMain([overlay, title] {
        auto shown = overlay.lock();
        if (!shown || shown != held())
            return;
        shown->beginOverlayWithLabel(title);
        auto key = Application::shared().keyWindow();
        if (!key)
            return;
        auto content = key->contentView();
        content->addSubview(shown);
        // Pinning all four edges to the content view makes the overlay fill the window, so the
        // centred box lands in the window's middle.
        shown->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(content); });
    });
    // The time counts from this call, not from the moment the deferred show runs.
    dispatchAfter(seconds, [overlay] {
        // Only this message ends here; a newer one keeps its own time.
        if (auto shown = overlay.lock(); shown && shown == held())
            stopDisappear();
    });
}

std::shared_ptr<OverlayView> CustomTipsHUD::customView()
{
    auto screen = Screen::mainScreen();
    Size size = screen ? screen->frame().size : Size {};
    auto overlay = create<OverlayView>(Rect { { 0, 0 }, size });
    overlay->layer().setBackgroundColor(Color::clear());
    if (auto previous = held())
        takeAway(*previous);
    held() = overlay;
    return overlay;
}

void CustomTipsHUD::stopDisappear()
{
    // The slot is emptied before the overlay is ended. With nothing held, the call does nothing
    // more.
    auto overlay = std::move(held());
    held().reset();
    if (overlay)
        takeAway(*overlay);
}

std::shared_ptr<OverlayView> CustomTipsHUD::heldOverlay() { return held(); }

void CustomTipsHUD::installAsTimedMessagePresenter()
{
    TimedMessage::setPresenter(
        [](const std::string& text, double seconds) { CustomTipsHUD::showWaitingWithTitle(text, seconds); });
}
