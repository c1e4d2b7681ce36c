#pragma once

#include "platform/ui/Window.h"
#include "whiteboard/tools/WhiteBoardWindowDelegate.h"

#include <memory>

class WhiteBoardBar;

// The small tool window the sharing room shows while the whiteboard is
// open: one tool bar, 276 x 46 points at (190, 60) on the screen, looking
// borderless and movable by its background. It passes the bar's presses on
// to the room.
class WhiteBoardWindow : public platform::Window, public WhiteBoardBarDelegate {
public:
    // Titled, closable, full-size content view.
    static constexpr unsigned kStyleMask
        = platform::WindowStyle::Titled | platform::WindowStyle::Closable | platform::WindowStyle::FullSizeContentView;
    static inline const platform::Rect kFrame { 190, 60, 276, 46 };
    static constexpr double kBarHeight = 46;
    static constexpr double kBackgroundWhite = 38.0 / 255;

    explicit WhiteBoardWindow(platform::Rect contentRect = {}, unsigned styleMask = kStyleMask,
        platform::BackingStore backing = platform::BackingStore::Buffered, bool defer = false);
    void initialize() override;

    std::shared_ptr<WhiteBoardWindowDelegate> wdelegate() const { return m_wdelegate.lock(); }
    void setWdelegate(std::weak_ptr<WhiteBoardWindowDelegate> delegate) { m_wdelegate = std::move(delegate); }
    // Made on first use, with this window as its delegate.
    const std::shared_ptr<WhiteBoardBar>& wbBar();
    void setWbBar(std::shared_ptr<WhiteBoardBar> bar) { m_wbBar = std::move(bar); }

    void mouseClick(ZRBaseButton& button) override;
    void brushClick(ZRBaseButton& button) override;
    void formatClick(ZRBaseButton& button) override;
    void laserPenClick(ZRBaseButton& button) override;
    void eraseClick(ZRBaseButton& button) override;

private:
    void configUI();
    void layoutConfigUI();

    std::weak_ptr<WhiteBoardWindowDelegate> m_wdelegate;
    std::shared_ptr<WhiteBoardBar> m_wbBar;
};
