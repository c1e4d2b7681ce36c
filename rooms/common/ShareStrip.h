#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/WindowTypes.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class View;
class Window;
}
class AgoraManager;
class ZRBaseButton;

// The window choreography of the local share that every room performs the
// same way: the share button held while its question is open, the question
// itself, the room window turned into the strip over the shared screen and
// back, the share windows attached to it and taken away, and the capture
// start with its failure reported. What each room does around these steps
// (its tiles, its layouts, its messages) stays in the room.
class ShareStrip {
public:
    // The room window while the local user shares: a bar of controls.
    static constexpr platform::Size StripSize { 656, 56 };
    // Above the shared screen's own windows.
    static constexpr int StripLevel = 1000;

    // Holds `button` against further clicks while its question is open;
    // false, and nothing changes, when it is held already.
    static bool holdButton(ZRBaseButton& button);
    // Lets `button` take clicks again (nothing when it is gone by then).
    static std::function<void()> releaseOf(ZRBaseButton& button);

    // Asks whether to start (or, `stopping`, stop) the share in a sheet on
    // `sheetParent`: `confirmed` on the confirm button, `cancelled` otherwise.
    static void confirmToggle(bool stopping, const std::shared_ptr<platform::View>& sheetParent,
        std::function<void()> confirmed, std::function<void()> cancelled);

    // How long the capture waits after the question: the camera needs a
    // moment before its picture is worth capturing, longer when it has just
    // been turned on for the share.
    static double captureDelay(bool cameraTurnedOn) { return cameraTurnedOn ? 1.5 : 0.25; }

    // Starts capturing `area`; false, with `roomLabel`'s log line, when the
    // capture did not start.
    static bool beginCapture(AgoraManager& agora, const platform::Rect& area, const std::string& roomLabel);

    // The room window loses its title bar and floats as the strip, out of
    // its zoom or full screen first (a window manager would keep the strip
    // at the whole screen); its frame is the room's to set. The room keeps
    // host.placement() from before, for leaveStrip().
    static void enterStrip(platform::Window& host);
    // The room window is a normal, titled lesson window again, showing the
    // title it kept meanwhile (the room's own: the classroom's online count);
    // where it stands is restorePlacement()'s.
    static void leaveStrip(platform::Window& host);
    // The room window stands as it did before the share (`before`, its
    // placement then), drawn at once: zoomed or in full screen again, else
    // exactly at its frame.
    static void restorePlacement(platform::Window& host, const platform::WindowPlacement& before);

    // Attaches `windows` above `host`: they show and hide with it, but keep
    // the places the share gives them when the strip moves, since the
    // capture stays where the share began.
    static void attach(platform::Window& host, std::initializer_list<std::shared_ptr<platform::Window>> windows);
    // While `shared` (the share's frame) is shown, the strip `host` keeps
    // clear of it: what the strip covered would go to the others. A place
    // the desktop gives the strip over the frame (a move by the user through
    // the window manager, another program's request) gives way to the
    // nearest place beside the frame that a screen shows whole, else to the
    // strip's place now. leaveStrip() ends it.
    static void keepClearOf(platform::Window& host, const std::shared_ptr<platform::Window>& shared);

    // Takes `windows` (those that exist) off `host`, when there is one, and off the screen.
    static void detachAndHide(const std::shared_ptr<platform::Window>& host,
        std::initializer_list<std::shared_ptr<platform::Window>> windows);

private:
    // The place of a strip offered `offered` beside a frame at `shared`:
    // itself when it leaves the frame free, else the nearest of the places
    // right below, above, left and right of the frame that lies whole on
    // one of `screens`, else `fallback`.
    static platform::Rect placeClearOf(const platform::Rect& offered, const platform::Rect& shared,
        const platform::Rect& fallback, const std::vector<platform::Rect>& screens);
};
