/*
 * Shows toasts as borderless text fields in the tallest visible window, with one process-wide
 * instance holding the list of toasts and a weak reference to the host window. show makes a label
 * in the host, sets its frame from the measured text, and schedules its fade. Older labels leave
 * the screen at once but stay in the list until their own fade ends. animationDidStop then finds
 * the toast whose layer carries the finished animation, erases it from the list and removes it
 * from its view.
 */
#include "shell/messages/ToastUtils.h"

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>

using namespace platform;

namespace {

constexpr double kDefaultFadeDelay = 4;
constexpr double kFadeDuration = 1;
// The toast is sized by its text set in this font within this box.
constexpr double kMeasureFontSize = 16;
// The same 400-point square bounds the text whatever the window size.
constexpr double kMeasureBox = 400;
constexpr double kEdgeMargin = 5;

} // namespace

std::shared_ptr<ToastUtils> ToastUtils::sharedInstance() { return ProcessWide<ToastUtils>::instance("ToastUtils"); }

void ToastUtils::showToast(const std::string& text, bool atTop) { show(text, atTop, kDefaultFadeDelay); }

void ToastUtils::showToastAndSetTime(const std::string& text, bool atTop, double timerInterval)
{
    // The fade takes one second, so it starts one second early and the toast is gone when the
    // interval ends. Example: 3 starts the fade at 2; 0.5 clamps to 0 so the fade starts at once.
    show(text, atTop, std::max(0.0, timerInterval - 1));
}

void ToastUtils::show(const std::string& text, bool atTop, double fadeDelay)
{
    if (!RunLoop::main().isMainThread()) {
        // Views belong to the main thread; a toast from elsewhere goes to the top.
        dispatchMain([text] { showToast(text, true); });
        return;
    }
    auto self = sharedInstance();
    auto label = getNewToastView();
    label->setStringValue(text);
    label->setFrame(getToastViewFrameWithMessage(text, atTop));
    // The label is held strongly until its fade starts, even after it leaves the screen. The
    // instance is held weakly.
    dispatchAfter(fadeDelay, [label, weakSelf = std::weak_ptr<ToastUtils>(self)] {
        if (auto owner = weakSelf.lock())
            owner->setOpacityAnimationForToastLabel(label, kFadeDuration);
    });
    // Older toasts leave the view but stay listed, so their own fade can still find them and take
    // them out.
    for (auto& older : self->m_toasts)
        older->removeFromSuperview();
    self->m_toasts.push_back(label);
}

void ToastUtils::removeAllToasts()
{
    auto self = sharedInstance();
    // Take the list first: removing an animation tells the delegate, which
    // must not find these toasts any more.
    auto toasts = std::move(self->m_toasts);
    // clear leaves the member in a known empty state after the move.
    self->m_toasts.clear();
    // Newest toast first; each loses its running fade and then its view.
    for (auto it = toasts.rbegin(); it != toasts.rend(); ++it) {
        (*it)->layer().removeAllAnimations();
        (*it)->removeFromSuperview();
    }
}

std::vector<std::shared_ptr<TextField>> ToastUtils::toasts() { return sharedInstance()->m_toasts; }

std::shared_ptr<TextField> ToastUtils::getNewToastView()
{
    auto label = create<TextField>();
    label->setBordered(false);
    label->setBezeled(false);
    label->setEditable(false);
    label->setSelectable(false);
    label->setDrawsBackground(false);
    label->setAlignment(TextAlignment::Center);
    label->setTextColor(Color::white());
    label->layer().setCornerRadius(4);
    label->layer().setBackgroundColor(Color::grey(0.55, 0.3));
    // Without a visible window the label is made but sits in no window.
    if (auto host = getHostWindow())
        host->contentView()->addSubview(label);
    return label;
}

Rect ToastUtils::getToastViewFrameWithMessage(const std::string& text, bool atTop)
{
    TextAttributes attributes;
    attributes.font = Font::systemFont(kMeasureFontSize);
    attributes.foregroundColor = Color::white();
    Rect measured = boundingRectForText(AttributedString(text, attributes), { kMeasureBox, kMeasureBox },
        StringDrawing::UsesLineFragmentOrigin | StringDrawing::UsesFontLeading);
    Size content;
    // With no host the content size stays zero, so the frame is centred on the origin and x
    // becomes negative.
    if (auto host = getHostWindow())
        content = host->contentView()->frame().size;
    double width = measured.width();
    double height = measured.height();
    // The frame is exactly the text's measured size, with no padding. Example: content of 800 by
    // 600 and text of 200 by 20 give x 300, with y 575 at the top or 5 at the bottom.
    double y = atTop ? content.height - height - kEdgeMargin : kEdgeMargin;
    return { (content.width - width) / 2, y, width, height };
}

std::shared_ptr<Window> ToastUtils::getHostWindow()
{
    // Only a window on screen can show a toast: a room window kept hidden
    // for the next lesson is often the tallest one of all.
    auto self = sharedInstance();
    auto host = self->m_host.lock();
    // A cached host that is hidden is dropped. Then any visible window strictly taller wins, so on
    // a tie the current host is kept.
    if (host && !host->isVisible())
        host = nullptr;
    for (const auto& window : Application::shared().windows()) {
        if (window->isVisible() && (!host || window->frame().height() > host->frame().height()))
            host = window;
    }
    // The cache may hold null, which is remeasured on the next call.
    self->m_host = host;
    return host;
}

void ToastUtils::setOpacityAnimationForToastLabel(const std::shared_ptr<TextField>& label, double duration)
{
    auto fade = BasicAnimation::withKeyPath("opacity");
    fade->setFromValue(1);
    fade->setToValue(0);
    fade->setDuration(duration);
    // Keeping the finished animation with forward fill leaves the label at opacity 0 until it is
    // removed. The animation also stays on the layer, which is how animationDidStop finds its
    // toast.
    fade->setRemovedOnCompletion(false);
    fade->setFillMode(FillMode::Forwards);
    // The delegate is the shared instance, held weakly by the animation.
    fade->setDelegate(std::weak_ptr<AnimationDelegate>(sharedAs<ToastUtils>()));
    label->layer().addAnimation(fade);
}

void ToastUtils::animationDidStop(BasicAnimation& animation, bool)
{
    // A toast is matched by the identity of the animation object on its layer, not by order in the
    // list.
    auto faded = std::find_if(m_toasts.begin(), m_toasts.end(), [&animation](const auto& toast) {
        const Layer* layer = toast->layerIfAny();
        if (!layer)
            return false;
        auto running = layer->animations();
        return std::any_of(running.begin(), running.end(), [&](const auto& a) { return a.get() == &animation; });
    });
    // No listed toast carries this animation, for example after removeAllToasts has emptied the
    // list, so nothing is removed.
    if (faded == m_toasts.end())
        return;
    auto toast = *faded;
    m_toasts.erase(faded);
    toast->removeFromSuperview();
}
