#pragma once

#include "platform/foundation/Color.h"
#include "platform/foundation/Geometry.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {
class View;
class Window;
class WindowDelegate;
}
class RoomOperationState;

// The load step every room's lesson window shares. A room keeps its window
// controller, and with it its room controller, for every lesson: each lesson
// loads the same window again, which must look as the first lesson found it.
class RoomWindowReuse {
public:
    // Gives `window` its lesson look. The first lesson records the window's
    // frame in `firstFrame`; every later one takes the window back to it out
    // of whatever the last lesson made of it (a sharer's strip, a full
    // screen, a count as title). Then the lesson title, `background` and
    // `delegate` as the window's delegate.
    static void prepareLessonWindow(platform::Window& window, std::optional<platform::Rect>& firstFrame,
        const platform::Color& background, const std::shared_ptr<platform::WindowDelegate>& delegate);

    // The room controller of a reused window runs its load step again; the
    // first lesson makes it from its registered layout `layoutName` (null
    // when none is registered under that name).
    template <class RoomController>
    static void loadRoomController(std::shared_ptr<RoomController>& controller, const std::string& layoutName)
    {
        if (controller)
            controller->viewDidLoad();
        else
            controller = std::dynamic_pointer_cast<RoomController>(platform::ViewController::fromLayout(layoutName));
    }

    // The window's smallest size is the one at which the room's control
    // `bar` keeps its buttons apart, with `fixedHeight` of content (the bar,
    // the tile strip) below its title bar.
    static void keepBarWhole(platform::Window& window, platform::View& bar, double fixedHeight);

    // The tile strip pages by the window's own width: whole slots of `slotWidth`.
    static void pageStripByWidth(RoomOperationState& state, const platform::Window& window, double slotWidth);

    // A resized window pages its strip anew and lays the room out again in
    // its current layout; while a screen share runs the share owns the
    // window's size and nothing changes.
    template <class RoomController>
    static void followResize(RoomOperationState& state, const platform::Window& window, double slotWidth,
        RoomController* room)
    {
        if (!pageStripUnlessSharing(state, window, slotWidth) || !room)
            return;
        if (allTilesInGrid(state))
            room->modifyShowAllLocalLayout();
        else
            room->modifyLecturerLocalLayout();
    }

private:
    static bool pageStripUnlessSharing(RoomOperationState& state, const platform::Window& window, double slotWidth);
    static bool allTilesInGrid(const RoomOperationState& state);
};
