#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/WindowDelegate.h"

#include <memory>
#include <optional>

class ZRVideoViewController;

// The window controller of the one-to-one room. It keeps its room
// controller for its whole life: a later lesson runs windowDidLoad() again,
// which gives the window back its lesson look and loads the same room
// controller afresh. Being the window's delegate, it follows full screen
// and sends the close button's request to the room, which asks first.
class ZRVideoWindowController : public platform::WindowController, public platform::WindowDelegate {
public:
    ZRVideoWindowController() = default;

    void windowDidLoad() override;
    const std::shared_ptr<ZRVideoViewController>& zrVideoVC() const { return m_zrVideoVC; }

    void windowDidEnterFullScreen(platform::Window&) override;
    void windowDidExitFullScreen(platform::Window&) override;
    // The room decides: it asks the same question as its finish button.
    bool windowShouldClose(platform::Window&) override;

private:
    std::shared_ptr<ZRVideoViewController> m_zrVideoVC;
    // The window's frame as the first lesson found it, given back to each later lesson.
    std::optional<platform::Rect> m_lessonFrame;
};
