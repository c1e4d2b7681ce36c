#pragma once

class RoomOperationState;

// Whether the local user is the one sharing the screen now: a share runs in
// `state` and the stored sharer is the stored own user (a missing sharer is
// nobody).
bool localUserShares(const RoomOperationState& state);
