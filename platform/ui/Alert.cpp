/*
 * Shows a message with buttons as a sheet on a parent window, or as a free-standing panel when
 * there is no parent. addButton numbers each answer by the button's position and routes a click to
 * answer(). layoutPanel builds the panel's views fresh on each showing. beginSheetModal keeps the
 * alert alive through m_keepAlive until an answer arrives. The answer reaches the caller's
 * completion either through the parent's sheet handler or directly for a free panel. AlertPanel
 * forwards keys to performKeyEquivalent, so Return and Esc press buttons.
 */
#include "platform/ui/Alert.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Event.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
constexpr double kWidth = 420;
constexpr double kMargin = 20;
constexpr double kButtonHeight = 28;

// A button that Esc presses: one titled as the platform's Cancel is, in
// English or in the language the program runs in.
bool isCancelTitle(const std::string& title) { return title == "Cancel" || title == localized("ALERT_BUTTON_CANCEL"); }
} // namespace

// The alert's panel answers the keyboard as alert sheets do everywhere:
// Return presses the first button, Esc the cancel button.
class AlertPanel : public Window {
public:
    AlertPanel(Rect contentRect, unsigned styleMask, std::weak_ptr<Alert> alert)
        : Window(contentRect, styleMask)
        , m_alert(std::move(alert))
    {
    }

    void keyDown(const Event& event) override
    {
        auto alert = m_alert.lock();
        if (alert && alert->performKeyEquivalent(event))
            return;
        Window::keyDown(event);
    }

private:
    // Weak because the alert owns the panel through m_panel. A strong pointer here would keep both
    // of them alive forever.
    std::weak_ptr<Alert> m_alert;
};

bool Alert::performKeyEquivalent(const Event& event)
{
    if (event.type() != EventType::KeyDown || m_buttons.empty())
        return false;
    std::shared_ptr<Button> pressed;
    // The characters "\r" and "\x03" count as Return as well as the key code does.
    if (event.keyCode() == KeyCode::Return || event.characters() == "\r" || event.characters() == "\x03")
        pressed = m_buttons.front();
    else if (event.keyCode() == KeyCode::Escape || event.characters() == "\x1b") {
        auto cancel = std::find_if(m_buttons.begin(), m_buttons.end(),
            [](const auto& button) { return isCancelTitle(button->title()); });
        if (cancel != m_buttons.end())
            pressed = *cancel;
    }
    // If the button is missing, disabled or hidden, the key answers nothing and AlertPanel passes
    // it on to Window::keyDown.
    if (!pressed || !pressed->isEnabled() || pressed->isHidden())
        return false;
    pressed->performClick();
    return true;
}

std::shared_ptr<Button> Alert::addButton(const std::string& title)
{
    // The answer is FirstButton plus the button's index: the third button answers FirstButton + 2.
    // It is also stored as the tag.
    long response = ModalResponse::FirstButton + static_cast<long>(m_buttons.size());
    auto button = create<Button>();
    button->setTitle(title);
    button->setTag(static_cast<int>(response));
    std::weak_ptr<Alert> weak = weakAs<Alert>();
    // Captures the alert weakly so the action does not keep it alive. A click after the alert is
    // gone does nothing.
    button->setAction([weak, response](Object&) {
        if (auto alert = weak.lock())
            alert->answer(response);
    });
    m_buttons.push_back(button);
    return button;
}

std::shared_ptr<Window> Alert::window()
{
    if (!m_panel)
        m_panel = create<AlertPanel>(Rect { 0, 0, kWidth, 120 }, WindowStyle::Titled, weakAs<Alert>());
    return m_panel;
}

void Alert::layoutPanel()
{
    auto panel = window();
    auto content = panel->contentView();
    // Iterates over a copy, because removing a view changes the list of subviews. Each showing
    // starts from an empty content view.
    for (auto& sub : std::vector<std::shared_ptr<View>>(content->subviews()))
        sub->removeFromSuperview();
    if (m_buttons.empty())
        addButton("OK");
    double textWidth = kWidth - 2 * kMargin;
    auto measure = [&](const std::string& text, const Font& font) {
        TextAttributes attributes;
        attributes.font = font;
        return boundingRectForText(AttributedString(text, attributes), { textWidth, 0 },
            StringDrawing::UsesLineFragmentOrigin)
            .height();
    };
    Font messageFont = Font::boldSystemFont(13);
    Font informativeFont = Font::systemFont(11);
    double messageHeight = m_message.empty() ? 0 : std::ceil(measure(m_message, messageFont));
    double informativeHeight = m_informative.empty() ? 0 : std::ceil(measure(m_informative, informativeFont));
    // The panel is laid out from top to bottom, and y grows upward. With a 16-point message and no
    // informative text the height is 20+16+20+28+20 = 104.
    double height = kMargin + messageHeight + (informativeHeight > 0 ? 8 + informativeHeight : 0) + kMargin
        + kButtonHeight + kMargin;
    Rect frame = panel->frame();
    panel->setContentSize({ kWidth, height });
    (void)frame;
    double y = height - kMargin;
    auto addText = [&](const std::string& text, const Font& font, double textHeight) {
        auto label = TextField::labelWithString(text);
        label->setFont(font);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        y -= textHeight;
        // The label's frame extends 2 points past the measured rectangle on each side.
        label->setFrame({ kMargin - 2, y - 2, textWidth + 4, textHeight + 4 });
        content->addSubview(label);
    };
    if (messageHeight > 0)
        addText(m_message, messageFont, messageHeight);
    if (informativeHeight > 0) {
        y -= 8;
        addText(m_informative, informativeFont, informativeHeight);
    }
    // The first button stands rightmost.
    double right = kWidth - kMargin;
    for (auto& button : m_buttons) {
        // Each button is at least 80 wide and stands 10 left of the one before it. With widths 80
        // and 90, the first sits at x 320 and the second at 220.
        double width = std::max(80.0, button->intrinsicContentSize().width);
        button->setFrame({ right - width, kMargin, width, kButtonHeight });
        content->addSubview(button);
        right -= width + 10;
    }
}

void Alert::beginSheetModal(const std::shared_ptr<Window>& parent, std::function<void(long)> completion)
{
    // A second showing is refused: the new completion hears Abort, and the first showing carries
    // on undisturbed.
    if (m_shown) {
        Log::write("alert: already shown; a second showing is refused");
        if (completion)
            completion(ModalResponse::Abort);
        return;
    }
    m_shown = true;
    // The alert holds itself until an answer comes, so the caller may drop its own reference.
    m_keepAlive = sharedAs<Alert>();
    layoutPanel();
    auto panel = window();
    if (!parent) {
        Log::write("alert: no window to attach to; shown on its own");
        m_freeCompletion = std::move(completion);
        panel->center();
        panel->makeKeyAndOrderFront();
        return;
    }
    m_parent = parent;
    // Clears m_shown and the parent before calling the completion, so the completion can show the
    // alert again. m_keepAlive is dropped after the completion, so the alert stays alive while the
    // completion runs.
    parent->beginSheet(panel, [weak = weakAs<Alert>(), completion = std::move(completion)](long response) {
        auto alert = weak.lock();
        if (alert) {
            alert->m_shown = false;
            alert->m_parent.reset();
        }
        if (completion)
            completion(response);
        if (alert)
            alert->m_keepAlive.reset();
    });
}

void Alert::answer(long response)
{
    // Keeps the alert alive to the end, because m_keepAlive.reset() below may release the last
    // other reference.
    auto self = sharedAs<Alert>();
    if (auto parent = m_parent.lock()) {
        // With a parent, the answer goes through endSheet. The clean-up is in the handler that was
        // given to beginSheet.
        parent->endSheet(*window(), response);
        return;
    }
    // For a free panel, a second answer after the first one is ignored.
    if (!m_shown)
        return;
    m_shown = false;
    window()->orderOut();
    // Moved out before the call, so a completion that shows the alert again can store its own new
    // completion.
    auto completion = std::move(m_freeCompletion);
    m_freeCompletion = nullptr;
    if (completion)
        completion(response);
    m_keepAlive.reset();
}

} // namespace platform
