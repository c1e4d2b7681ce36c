#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <optional>

class YBViewController;

// The small-class room's window. Whoever opens the room keeps one and may
// reuse it for every lesson: each lesson runs the load step again, which
// gives the window back its normal look and runs the room controller's load
// step on the same controller.
class YBWindowController : public platform::WindowController, public platform::WindowDelegate {
public:
    // Slot width of the tile strip; the window's width in slots is the page size.
    static constexpr double SlotWidth = 204;

    void windowDidLoad() override;
    void windowDidResize(platform::Window& window) override;
    void windowDidEnterFullScreen(platform::Window& window) override;
    void windowDidExitFullScreen(platform::Window& window) override;
    // Closing the lesson window asks to leave the lesson first.
    bool windowShouldClose(platform::Window& window) override;

    const std::shared_ptr<YBViewController>& ybVC() const { return m_ybVC; }

private:
    std::shared_ptr<YBViewController> m_ybVC;
    // The frame the window had when it first opened, which every later lesson starts from.
    std::optional<platform::Rect> m_normalFrame;
};
