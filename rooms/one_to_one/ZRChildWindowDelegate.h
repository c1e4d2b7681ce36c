#pragma once

#include <memory>

class ZRChildWindow;
class ZRVideoCanvas;

// What a floating child window of the one-to-one room asks of the room.
class ZRChildWindowDelegate {
public:
    virtual ~ZRChildWindowDelegate() = default;

    // The tile in the window was clicked: the room may swap it with the big one.
    virtual void clickZRChildWindow(const std::shared_ptr<ZRChildWindow>&, const std::shared_ptr<ZRVideoCanvas>&) { }
};
