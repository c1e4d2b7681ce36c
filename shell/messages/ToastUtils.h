#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Animation.h"

#include <memory>
#include <string>
#include <vector>

template<typename T>
class ProcessWide;

namespace platform {
class TextField;
class Window;
}

// Short messages in a small rounded label near the top or bottom edge of the
// application's tallest window. A new toast takes the place of the one shown
// before; each fades out a few seconds after it appeared.
//
// Used through the class operations; the one instance only hears the ends of
// the fades.
class ToastUtils final : public platform::Object, public platform::AnimationDelegate {
public:
    // Shows `text`; its fade starts 4 seconds later. Off the main thread the
    // toast is handed to the main queue and always goes to the top.
    static void showToast(const std::string& text, bool atTop);
    // The same with the fade starting one second before `timerInterval` ends.
    static void showToastAndSetTime(const std::string& text, bool atTop, double timerInterval);
    // Takes every toast away at once.
    static void removeAllToasts();

    // A new toast label, already in the host window's content view (or in
    // no window when there is none).
    static std::shared_ptr<platform::TextField> getNewToastView();
    static platform::Rect getToastViewFrameWithMessage(const std::string& text, bool atTop);
    // The tallest window seen so far; kept weakly, so a window that is gone
    // gives way to the tallest of the ones that live.
    static std::shared_ptr<platform::Window> getHostWindow();

    // The toasts not yet faded or removed, oldest first. Only the newest
    // one is on screen.
    static std::vector<std::shared_ptr<platform::TextField>> toasts();

    // Starts the fade of `label` over `duration` seconds.
    void setOpacityAnimationForToastLabel(const std::shared_ptr<platform::TextField>& label, double duration);
    // A fade that ends takes its own toast away, and only that one: a late
    // fade of an older toast never removes a newer one.
    void animationDidStop(platform::BasicAnimation& animation, bool finished) override;

private:
    friend class ProcessWide<ToastUtils>;
    ToastUtils() = default;
    static std::shared_ptr<ToastUtils> sharedInstance();
    static void show(const std::string& text, bool atTop, double fadeDelay);

    std::vector<std::shared_ptr<platform::TextField>> m_toasts;
    std::weak_ptr<platform::Window> m_host;
};
