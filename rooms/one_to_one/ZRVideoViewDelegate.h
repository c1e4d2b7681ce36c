#pragma once

// What the one-to-one room's main video view tells the room. Both
// operations are optional: a delegate that does not override one drops it.
class ZRVideoViewDelegate {
public:
    virtual ~ZRVideoViewDelegate() = default;

    // During a screen share: the window is being dragged (YES), or the
    // pointer left the view after a drag (NO).
    virtual void canDragBar(bool) { }
    // The big tile was clicked.
    virtual void clickBigView() { }
};
