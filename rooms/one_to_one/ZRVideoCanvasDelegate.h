#pragma once

namespace platform {
class Button;
}

// What a one-to-one tile tells the view or window that hosts it. Every
// operation is optional: a host that does not override one drops the event.
class ZRVideoCanvasDelegate {
public:
    virtual ~ZRVideoCanvasDelegate() = default;

    // A click on a tile inside a child window.
    virtual void videoZRCanvasClick(platform::Button&) { }
    // A click on a tile anywhere else (big, or one of the split places).
    virtual void videoZRBigCanvasClick(platform::Button&) { }
    // Inside a child window: the tile's video went off, so the window may shrink.
    virtual void minWindowForVideo() { }
    // Inside a child window: the tile's video came back.
    virtual void openLocalVideoWindow() { }
    // The child window's own "grow to the big size"; tiles never send it.
    virtual void maxWindowForVideo() { }
};
