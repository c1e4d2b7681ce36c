#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/ui/Event.h"

#include <optional>
#include <string>
#include <vector>

namespace platform {

class HeadlessWindowSystem;
class View;
class Window;

// Drives the headless application as a person would: moves the pointer,
// clicks, drags and types, answers menus and sheets, and dumps what a window
// holds. Every gesture is queued first and then dispatched, so a view that
// runs its own tracking loop sees the rest of the gesture.
class UIDriver {
public:
    UIDriver();

    HeadlessWindowSystem& system();
    void setScreens(const std::vector<Rect>& frames, double backingScaleFactor = 1);

    // --- pointer; a point in a view defaults to the view's centre
    Point screenPoint(const View& view, std::optional<Point> local = std::nullopt) const;
    void moveTo(Point screen);
    void moveTo(const View& view, std::optional<Point> local = std::nullopt);
    // Moves there first when the pointer is elsewhere, then presses and releases.
    void click(Point screen, int clickCount = 1);
    void click(const View& view, std::optional<Point> local = std::nullopt);
    void doubleClick(const View& view, std::optional<Point> local = std::nullopt);
    void rightClick(Point screen);
    void rightClick(const View& view, std::optional<Point> local = std::nullopt);
    // A press or a release alone, where the pointer is (no move first).
    void press(Point screen);
    void release(Point screen);
    // Press at `from`, `steps` drag events on the straight line to `to` with
    // `secondsPerStep` between them (timers in the tracking mode fire in
    // between), release at `to`.
    void drag(Point from, Point to, int steps = 4, double secondsPerStep = 0);

    // --- keys (to the key window)
    void type(const std::string& text);
    void pressKey(KeyCode key, unsigned modifiers = 0);
    // Puts `text` on the pasteboard and presses Command-V.
    void paste(const std::string& text);

    // --- events aimed at other programs, as a global monitor sees them
    void globalMouse(EventType type, Point screen);

    // --- modal answers
    void chooseInNextMenu(std::size_t index);
    void chooseInNextMenu(const std::string& title);
    void dismissNextMenu();
    // Answers the sheet shown on `window`: presses its button of that
    // response when it has one, else ends the sheet with the response.
    bool answerSheet(Window& window, long response);

    // Runs posted work, the deferred layout and drawing.
    void settle();

    // One line per view: indentation, name, frame, and flags.
    static std::string dumpViewTree(Window& window);
    static std::string dumpViewTree(const View& view);

private:
    void queueMouse(EventType type, Point screen, int clickCount, double delay = 0);
    void flush();
    double m_pendingDelay { 0 };
};

} // namespace platform
