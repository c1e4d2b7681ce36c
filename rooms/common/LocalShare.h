#pragma once

#include "platform/foundation/RunLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class RoomOperationState;

// Whether the local user `ownID` is the one sharing the screen now: a share
// runs in `state` and `sharer` is he (a missing id is nobody). A room passes
// its own record of the sharer: a received command rewrites the stored one
// before the room has judged it.
bool localUserShares(const RoomOperationState& state, const std::optional<std::string>& sharer,
    const std::optional<std::string>& ownID);
// The same by the stored sharer and the stored own user, for the views that
// keep no record of their own.
bool localUserShares(const RoomOperationState& state);

// The local share's start, which waits a moment after the question for the
// camera (longer when the camera has just been turned on for it). A stop or
// a leaving in that moment cancels it, so a share that never began is never
// stopped and never begins afterwards.
class PendingShareStart {
public:
    // Runs `start` after the capture delay; a start still waiting is dropped.
    void schedule(bool cameraTurnedOn, std::function<void()> start);
    // Cancels a start that still waits: true when there was one.
    bool cancel();
    bool isWaiting() const { return m_call.isPending(); }

private:
    platform::DelayedCall m_call;
};

// What a room shows of its own share, for the steps every room takes alike
// when the share does not go as asked.
struct LocalShareLook {
    // The share button and the bar as sharing or not.
    std::function<void(bool sharing)> showSharing;
    // Presses the room's camera button (on when off, off when on).
    std::function<void()> switchCamera;
    // Takes the share's own windows (overlay, column, child windows) off the
    // room window and out of sight.
    std::function<void()> takeShareWindowsAway;
};

// The look of a room whose control bar carries the share button and the
// camera button, as every room's does: `barOf(room)` gives the room's bar, or
// nothing while the room has none; the camera is pressed through the room's
// own camera handler. The room is held weakly.
template <class Room, class BarOf>
LocalShareLook controlBarShareLook(
    const std::weak_ptr<Room>& room, BarOf barOf, std::function<void()> takeShareWindowsAway = nullptr)
{
    return LocalShareLook {
        [room, barOf](bool sharing) {
            auto self = room.lock();
            if (auto bar = self ? barOf(*self) : nullptr) {
                bar->shareScreenBtn()->setCustomStatus(sharing);
                bar->updateShareVideoStatus(sharing);
            }
        },
        [room, barOf] {
            auto self = room.lock();
            if (auto bar = self ? barOf(*self) : nullptr)
                self->localVideoSwitchEvent(*bar->localVideoSwitch());
        },
        std::move(takeShareWindowsAway),
    };
}

// A share that never began (its capture did not start, or it was stopped
// while its start waited): the share windows away, nobody stored as the
// sharer, the button not sharing, and the camera off again when it went on
// only for the share.
void undoShareThatNeverBegan(const LocalShareLook& look, RoomOperationState& state);
// A capture that did not stop: the share runs on, and the button says so.
void keepShareThatDidNotStop(const LocalShareLook& look);
