#pragma once

#include "platform/ui/Window.h"
#include "whiteboard/tools/BrushSizeViewDelegate.h"
#include "whiteboard/tools/BrushSizeWindowDelegate.h"

#include <memory>

class BrushSizeView;

// The brush size pop-up, 140 x 116 points, placed by its bottom-left corner
// above the tool bar. A pick is stored in the whiteboard manager and passed
// to the window's delegate (the room); the pop-up stays open after it.
class BrushSizeWindow : public platform::Window, public BrushSizeViewDelegate {
public:
    static constexpr unsigned kStyleMask
        = platform::WindowStyle::Titled | platform::WindowStyle::Closable | platform::WindowStyle::FullSizeContentView;
    static constexpr double kWidth = 140;
    static constexpr double kHeight = 116;
    static constexpr double kBackgroundWhite = 68.0 / 255;

    explicit BrushSizeWindow(platform::Rect contentRect = {}, unsigned styleMask = kStyleMask,
        platform::BackingStore backing = platform::BackingStore::Buffered, bool defer = false);
    void initialize() override;

    // The delegate set with setDelegate(), when it takes size picks.
    std::shared_ptr<BrushSizeWindowDelegate> sizeDelegate() const;
    // Made on first use, with this window as its delegate.
    const std::shared_ptr<BrushSizeView>& sizeView();

    // Places the pop-up with its bottom-left corner at `origin` (screen
    // coordinates) and ties the view to the top of the content.
    void resetShareScreenArea(platform::Point origin);
    void brushSizeSelected(std::int64_t index) override;
    // Paints the chosen size's bar in the chosen colour.
    void setBrusSizeColor();

private:
    void configUI();
    void layoutConfigUI() { }

    std::shared_ptr<BrushSizeView> m_sizeView;
};
