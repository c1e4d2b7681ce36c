/*
 * Builds the window's title bar and places it in the frame view. Three borderless buttons send
 * close, miniaturise and full-screen requests to the bar's window, and the window's style mask
 * enables or disables them. Drawing skips the bar entirely when the window's title bar is
 * transparent; otherwise it draws a grey strip, the buttons as circles with glyphs, and the title
 * centred. arrange sizes the frame view to the window and puts the bar in the top strip.
 */
#include "platform/ui/WindowFrameView.h"

#include "platform/ui/AttributedString.h"
#include "platform/ui/Painter.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace platform {

void TitlebarContainerView::initialize()
{
    View::initialize();
    static constexpr WindowButton kinds[] = { WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom };
    // Buttons start at x 7 and step by 20, so Close, Miniaturize and Zoom sit at 7, 27 and 47,
    // each 14 wide with 6-point gaps.
    double x = 7;
    for (auto kind : kinds) {
        auto button = create<Button>(Rect { x, 4, 14, 14 });
        button->setTitle("");
        button->setBordered(false);
        button->setButtonType(ButtonType::MomentaryChange);
        // The enum value serves as both tag and index into the three-slot m_buttons, so the kinds
        // must map to 0, 1 and 2.
        button->setTag(static_cast<int>(kind));
        // The action holds only a weak reference so it never keeps the bar alive; if the bar is
        // gone or has no window, a click does nothing.
        std::weak_ptr<TitlebarContainerView> weak = weakAs<TitlebarContainerView>();
        button->setAction([weak, kind](Object&) {
            auto bar = weak.lock();
            auto window = bar ? bar->window() : nullptr;
            if (!window)
                return;
            switch (kind) {
            case WindowButton::Close:
                window->closeIfDelegateAgrees();
                break;
            case WindowButton::Miniaturize:
                window->miniaturize();
                break;
            case WindowButton::Zoom:
                window->toggleFullScreen();
                break;
            }
        });
        m_buttons[static_cast<int>(kind)] = button;
        addSubview(button);
        x += 20;
    }
}

void TitlebarContainerView::updateButtons(unsigned styleMask)
{
    m_buttons[static_cast<int>(WindowButton::Close)]->setEnabled((styleMask & WindowStyle::Closable) != 0);
    m_buttons[static_cast<int>(WindowButton::Miniaturize)]->setEnabled((styleMask & WindowStyle::Miniaturizable) != 0);
    // Zoom here means full screen, and it depends on Resizable just as setZoomed refuses a window
    // without that style.
    m_buttons[static_cast<int>(WindowButton::Zoom)]->setEnabled((styleMask & WindowStyle::Resizable) != 0);
}

void TitlebarContainerView::drawButtons(Painter& painter)
{
    for (int kind = 0; kind < 3; ++kind) {
        const auto& button = m_buttons[kind];
        // A slot stays empty until initialize has run, so drawing before then skips it.
        if (!button || button->isHidden())
            continue;
        // Insetting the 14-point frame by 1 gives a 12-point circle.
        Rect box = button->frame().insetBy(1, 1);
        bool usable = button->isEnabled();
        // Pressed buttons draw darker; disabled buttons draw pale and get no glyph.
        painter.fillEllipse(box, usable ? Color::grey(button->isHighlighted() ? 0.38 : 0.55) : Color::grey(0.78));
        if (!usable)
            continue;
        // The glyph: a cross to close, a bar to minimise, a plus to zoom.
        Point c { box.midX(), box.midY() };
        // With a 12-point box, r is 2.64, so each glyph spans about 5.3 points.
        double r = box.width() * 0.22;
        Color ink = Color::white();
        if (kind == static_cast<int>(WindowButton::Close)) {
            painter.drawLine({ c.x - r, c.y - r }, { c.x + r, c.y + r }, ink, 1.5);
            painter.drawLine({ c.x - r, c.y + r }, { c.x + r, c.y - r }, ink, 1.5);
        } else {
            painter.drawLine({ c.x - r, c.y }, { c.x + r, c.y }, ink, 1.5);
            if (kind == static_cast<int>(WindowButton::Zoom))
                painter.drawLine({ c.x, c.y - r }, { c.x, c.y + r }, ink, 1.5);
        }
    }
}

void TitlebarContainerView::draw(Painter& painter, const Rect&)
{
    auto host = window();
    // A transparent title bar draws nothing, not even its buttons.
    if (host && host->titlebarAppearsTransparent())
        return;
    painter.fillRect(bounds(), Color::grey(0.86));
    painter.fillRect({ 0, 0, bounds().width(), 1 }, Color::grey(0.72));
    drawButtons(painter);
    if (!host || host->titleVisibility() == TitleVisibility::Hidden || host->title().empty())
        return;
    TextAttributes attributes;
    attributes.font = Font::systemFont(13);
    attributes.foregroundColor = Color::grey(0.2);
    AttributedString title(host->title(), attributes);
    Size size = sizeOfText(title);
    // Only x is rounded: a 400-wide bar and 81-wide title give 159.5, drawn at 160.
    painter.drawText(title, { std::round((bounds().width() - size.width) / 2), (bounds().height() - size.height) / 2 });
}

bool TitlebarContainerView::drawsContentAt(Point point) const
{
    auto host = window();
    // This reports false everywhere while the title bar is transparent.
    return bounds().contains(point) && !(host && host->titlebarAppearsTransparent());
}

void WindowFrameView::initialize()
{
    View::initialize();
    m_titlebar = create<TitlebarContainerView>();
    addSubview(m_titlebar);
}

void WindowFrameView::arrange(const Rect& windowFrame, const Rect&, bool showsTitlebar)
{
    // The frame view always fills the window, in the window's own coordinates.
    setFrameFromLayout({ 0, 0, windowFrame.width(), windowFrame.height() });
    if (!m_titlebar)
        return;
    m_titlebar->setFrameFromLayout(
        { 0, windowFrame.height() - Window::kTitlebarHeight, windowFrame.width(), Window::kTitlebarHeight });
    // The bar is hidden rather than removed, so its buttons and their state survive.
    m_titlebar->setHidden(!showsTitlebar);
}

} // namespace platform
