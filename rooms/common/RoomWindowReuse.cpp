/*
 * Static helpers for the load step of a room window that is kept across lessons: capturing or
 * restoring the first frame, a minimum size taken from the control bar, and tile-strip paging by
 * window width. Paging is skipped while the class status is 2.
 */
#include "rooms/common/RoomWindowReuse.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowDelegate.h"
#include "rooms/common/BarMinimumWidth.h"
#include "rooms/common/RoomLeaving.h"
#include "services/roomstate/RoomOperationState.h"

#include <cmath>
#include <cstdint>

void RoomWindowReuse::prepareLessonWindow(platform::Window& window, std::optional<platform::Rect>& firstFrame,
    const platform::Color& background, const std::shared_ptr<platform::WindowDelegate>& delegate)
{
    const auto title = platform::localized("WINDOW_TITLE_QUORIVALE");
    // An empty optional marks the first lesson. Every later lesson is put back to that stored
    // frame, so a size the user gave the window during one lesson does not carry into the next.
    if (!firstFrame)
        firstFrame = window.frame();
    else
        RoomLeaving::restoreRoomWindow(window, title, *firstFrame);
    window.setTitle(title);
    window.setBackgroundColor(background);
    window.setDelegate(delegate);
}

void RoomWindowReuse::keepBarWhole(platform::Window& window, platform::View& bar, double fixedHeight)
{
    // The bar is measured in its place: its height is the window's to give.
    window.layoutIfNeeded();
    platform::Rect content { {}, { barMinimumWidth(bar), fixedHeight } };
    window.setMinSize(window.frameRectForContentRect(content).size);
}

void RoomWindowReuse::pageStripByWidth(RoomOperationState& state, const platform::Window& window, double slotWidth)
{
    // The width is truncated before both values are stored. For example, a window 1023.6 wide with
    // 120-point slots stores a width of 1023 and 8 whole slots, since the cast cuts 8.525 down.
    const auto width = std::trunc(window.frame().width());
    state.setMaxDisplayWidth(static_cast<std::int64_t>(width));
    state.setMaxDisplayCount(static_cast<std::int64_t>(width / slotWidth));
}

bool RoomWindowReuse::pageStripUnlessSharing(RoomOperationState& state, const platform::Window& window, double slotWidth)
{
    // Status 2 leaves the paging as it is, and the false result makes followResize skip the
    // relayout.
    if (state.classStatusType() == 2)
        return false;
    pageStripByWidth(state, window, slotWidth);
    return true;
}

bool RoomWindowReuse::allTilesInGrid(const RoomOperationState& state)
{
    return state.ybType() == 2;
}
