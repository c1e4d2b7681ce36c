#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScreenPixels.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Cursor;
class Menu;
class Screen;
class Window;

// What changed about a window, for a back end that mirrors windows on a display.
enum class WindowChange {
    Created,
    Frame,
    OrderedIn,
    OrderedOut,
    // Off the screen but kept by the desktop for the user to bring back.
    Miniaturized,
    // Zoomed (maximised), or back from it.
    Zoom,
    Stacking,
    Title,
    Style,
    Appearance,
    MouseHandling,
    NeedsDisplay,
    Closed,
};

// The seam between the interface layer and the machine: the display's screens
// and windows, the pointer, modal menu tracking, the desktop's opener and the
// end of the process. The headless back end keeps everything in memory for
// tests; an on-screen back end mirrors windows on a display. Nothing above the
// platform layer talks to it directly.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    virtual std::vector<std::shared_ptr<Screen>> screens() = 0;
    virtual void windowDidChange(Window& window, WindowChange change) = 0;
    // Where the pointer is, in screen coordinates.
    virtual Point mouseLocation() = 0;
    virtual void setCursor(const std::shared_ptr<Cursor>& cursor) = 0;

    // Lets a tracking loop wait for the next input event in `mode`, running
    // the main loop meanwhile. Answers false when no event can come (the
    // headless back end has none that a test has not queued already).
    virtual bool waitForEvents(RunLoopMode mode, double timeoutSeconds) = 0;

    // Runs a pop-up menu modally with its first entry's top left at
    // `screenLocation`; answers the chosen entry's index, or nothing when the
    // menu was dismissed.
    virtual std::optional<std::size_t> trackMenu(Menu& menu, Point screenLocation) = 0;

    // Opens an address in the desktop's browser; false when that failed.
    virtual bool openURL(const std::string& url) = 0;

    virtual std::string pasteboardString() = 0;
    virtual void setPasteboardString(const std::string& text) = 0;

    // Ends the process (the headless back end only records the code).
    virtual void terminate(int exitCode) = 0;

    // The pointer moved to `screenPoint` (a back end without a real pointer
    // keeps it; one on a display knows it already).
    virtual void pointerMoved(Point) { }

    // The frontmost window at a screen point as the display stacks them, of
    // this program (`own`) or of another (its id and title).
    struct DisplayedWindow {
        const Window* own { nullptr };
        unsigned long foreignId { 0 };
        std::string title;
    };
    // Whether displayedWindowAt() knows; without a display only the
    // application's own order does.
    virtual bool knowsStacking() const { return false; }
    virtual std::optional<DisplayedWindow> displayedWindowAt(Point) { return std::nullopt; }

    // The pixels of `screenRect` (screen coordinates, inside one screen) at
    // `scale` pixels per point, as the display shows them; nothing when
    // they cannot be read (a back end that cannot read its display).
    virtual std::optional<ScreenPixels> captureScreenRect(const Rect&, double) { return std::nullopt; }
};

} // namespace platform
