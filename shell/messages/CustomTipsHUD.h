#pragma once

#include <memory>
#include <string>

class OverlayView;

// The timed message: a dark box with white text in the middle of the key
// window for a number of seconds. A new message takes the place of the one
// shown; each message's own timer ends only that message.
class CustomTipsHUD {
public:
    // Shows `title` for `seconds`. Without a key window nothing is shown.
    static void showWaitingWithTitle(const std::string& title, double seconds);
    // Makes a new overlay the size of the main screen and holds it; the one
    // held before leaves its window.
    static std::shared_ptr<OverlayView> customView();
    // Ends the held message and takes its overlay away.
    static void stopDisappear();
    // The overlay held now, if any (tests).
    static std::shared_ptr<OverlayView> heldOverlay();

    // Makes the services' timed messages (the HTTP client's failures) show
    // through this class. The program's entry calls it once at start.
    static void installAsTimedMessagePresenter();
};
