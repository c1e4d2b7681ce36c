/*
 * Removes from a container every subview that no entry of the room state's user stream map holds.
 */
#include "rooms/common/RoomTiles.h"

#include "platform/ui/View.h"
#include "services/roomstate/RoomOperationState.h"

#include <algorithm>

void dropTilesNotInRoom(platform::View& container, const RoomOperationState& state)
{
    const auto& tiles = state.userStreamDic();
    // A copy: removing changes the list.
    auto subviews = container.subviews();
    for (const auto& view : subviews) {
        // A subview stays only if some map entry holds that same view pointer, so an empty map
        // clears the container.
        bool inRoom = std::any_of(tiles.begin(), tiles.end(), [&](const auto& entry) { return entry.second == view; });
        if (!inRoom)
            view->removeFromSuperview();
    }
}
