#pragma once

#include "platform/foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class View;
class Window;
}
class RoomOperationState;
class ZRBaseButton;

// The road every room leaves by, and the pieces of it that are the same in
// each: leaving the full screen of a remote share, the own "exit" presence,
// the login window's return and the room window's close. A lesson is left
// once: the finish button's confirmation, the window's close button and the
// class clock may all ask while the room is already on its way out, and only
// the first asking leaves.
class RoomLeaving {
public:
    enum class Phase { Running, Leaving, Left };

    // Starts leaving; false, and nothing changes, when the room is already
    // leaving or has left.
    bool begin();
    // The last step has run.
    void finish() { m_phase = Phase::Left; }
    // A new lesson runs in the room.
    void reset() { m_phase = Phase::Running; }
    Phase phase() const { return m_phase; }
    bool isRunning() const { return m_phase == Phase::Running; }

    // The style mask of a lesson window: titled, closable, miniaturisable, resizable.
    static constexpr unsigned NormalStyleMask = 15;

    // Takes a window that shows a remote share in full screen out of it:
    // full screen no longer offered (moved to the active space), the window
    // out of full screen, its normal style mask back.
    static void leaveRemoteShareFullScreen(platform::Window& window);
    // The same for the room whose `state` says a remote share is shown in
    // full screen, which then no longer is; false, and nothing changes,
    // otherwise. Without a window only the state changes.
    static bool leaveSharedFullScreen(RoomOperationState& state, platform::Window* window);
    // At the start of a remote share the room window goes full screen, and
    // the room notes that it did (true); a viewer already in a full screen of
    // his own stays there, and stays after the share (false).
    static bool enterFullScreenForShare(RoomOperationState& state, platform::Window& window);
    // At the end of a remote share: the full screen the room entered for it
    // is left (true), one the viewer chose himself is kept (false).
    static bool leaveFullScreenEnteredForShare(RoomOperationState& state, platform::Window& window);
    // After another participant's share the room window is in sight again:
    // a viewer who minimised it while the share ran gets it back.
    static void showAfterRemoteShare(platform::Window& window);
    // The room window as it was before another participant's share: its
    // normal style (unless the viewer keeps a full screen of his own) and in
    // sight again.
    static void restoreAfterRemoteShare(platform::Window& window);
    // The finish button's question, shown as a sheet on `sheetParent`. The
    // button takes no clicks while the question is open (a click on a button
    // that already takes none does nothing); confirming runs `leave`.
    static void confirmLeaving(ZRBaseButton& button, const std::shared_ptr<platform::View>& sheetParent,
        std::function<void()> leave);
    // Takes a child window of the room window off it and out of sight, and drops it.
    template <class ChildWindow>
    static void dropChildWindow(platform::Window* host, std::shared_ptr<ChildWindow>& child)
    {
        if (!child)
            return;
        detachChildWindow(host, child);
        child.reset();
    }
    // The same login holds the lesson on another computer now (the lesson
    // service refused this program's access, see LessonAccessRefusal): the
    // log says so, `leave` runs the room's own road out, and the user is
    // told why once the login window is back. `room` names the room in the log.
    static void leaveForLessonOpenedElsewhere(const char* room, const std::function<void()>& leave);
    // Reports to the lesson service that the local user has left
    // ("exit", the stored meeting id, the own id as target and reporter).
    // Runs before the stored values are blanked.
    static void reportOwnExit();
    // Leaves the lesson's messaging channel and logs out of the messaging
    // service, so the old channel's commands reach no room after the lesson.
    static void leaveMessaging();
    // Brings the login window back to the front.
    static void showLoginWindow();
    // Orders the room window out and closes it.
    static void closeRoomWindow(platform::Window& window);
    // A room window reused for the next lesson starts as a lesson window
    // again, whatever the last lesson left it as (a sharer's control strip
    // floating above the others, a full screen): normal style and level,
    // `title`, the frame `frame`.
    static void restoreRoomWindow(platform::Window& window, const std::string& title, const platform::Rect& frame);

private:
    static void detachChildWindow(platform::Window* host, const std::shared_ptr<platform::Window>& child);

    Phase m_phase { Phase::Running };
};
