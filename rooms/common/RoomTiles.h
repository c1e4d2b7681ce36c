#pragma once

namespace platform {
class View;
}
class RoomOperationState;

// Takes out of `container` every subview that is not one of the room's
// tiles: the tile of a user who left, or the tiles of an earlier lesson that
// a kept container still holds.
void dropTilesNotInRoom(platform::View& container, const RoomOperationState& state);
