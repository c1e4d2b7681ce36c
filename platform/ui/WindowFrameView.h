#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/WindowTypes.h"

#include <array>

namespace platform {

// The title bar: the three standard buttons and the title; dragging it moves
// the window. Windows that look borderless look it up by its class name and
// remove it.
class TitlebarContainerView : public View {
public:
    static constexpr const char* ClassName = "NSTitlebarContainerView";

    using View::View;
    void initialize() override;
    std::string className() const override { return ClassName; }

    std::shared_ptr<Button> button(WindowButton kind) const { return m_buttons[static_cast<int>(kind)]; }
    // Each button works where the window's style has it.
    void updateButtons(unsigned styleMask);
    void draw(Painter& painter, const Rect& dirtyRect) override;
    bool drawsContentAt(Point point) const override;
    bool isWindowDragArea() const override { return true; }

private:
    void drawButtons(Painter& painter);

    std::array<std::shared_ptr<Button>, 3> m_buttons;
};

// The top view of every window: it fills the window, holds the content view
// (first) and the title-bar container (above it).
class WindowFrameView : public View {
public:
    using View::View;
    void initialize() override;
    std::string className() const override { return "WindowFrameView"; }

    std::shared_ptr<TitlebarContainerView> titlebar() const { return m_titlebar; }
    // Places the content view and the title bar for the window's style.
    void arrange(const Rect& windowFrame, const Rect& contentRectInWindow, bool showsTitlebar);

private:
    std::shared_ptr<TitlebarContainerView> m_titlebar;
};

} // namespace platform
