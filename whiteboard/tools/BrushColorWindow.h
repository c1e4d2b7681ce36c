#pragma once

#include "platform/ui/Window.h"
#include "whiteboard/tools/BrushColorViewDelegate.h"
#include "whiteboard/tools/BrushColorWindowDelegate.h"

#include <memory>

class BrushColorView;

// The colour pop-up, 140 x 142 points, placed by its bottom-left corner
// above the tool bar. It opens with the chosen colour framed; a pick is
// stored in the whiteboard manager and passed to the window's delegate.
class BrushColorWindow : public platform::Window, public BrushColorViewDelegate {
public:
    static constexpr unsigned kStyleMask
        = platform::WindowStyle::Titled | platform::WindowStyle::Closable | platform::WindowStyle::FullSizeContentView;
    static constexpr double kWidth = 140;
    static constexpr double kHeight = 142;
    static constexpr double kBackgroundWhite = 68.0 / 255;

    explicit BrushColorWindow(platform::Rect contentRect = {}, unsigned styleMask = kStyleMask,
        platform::BackingStore backing = platform::BackingStore::Buffered, bool defer = false);
    void initialize() override;

    // The delegate set with setDelegate(), when it takes colour picks.
    std::shared_ptr<BrushColorWindowDelegate> colorDelegate() const;
    // Made on first use, with this window as its delegate.
    const std::shared_ptr<BrushColorView>& brushColorView();

    void resetShareScreenArea(platform::Point origin);
    void brushColorSelected(ZRBaseButton& button) override;

private:
    void configUI();
    void layoutConfigUI() { }

    std::shared_ptr<BrushColorView> m_brushColorView;
};
