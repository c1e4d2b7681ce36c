#pragma once

#include "platform/foundation/Geometry.h"

#include <memory>
#include <string>

namespace platform {
class Window;
}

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
    // Reports to the lesson service that the local user has left
    // ("exit", the stored meeting id, the own id as target and reporter).
    // Runs before the stored values are blanked.
    static void reportOwnExit();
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
    Phase m_phase { Phase::Running };
};
