#pragma once

// What the small-class room's video area tells its room controller. Every
// operation is optional: the default does nothing, so a controller that
// does not answer one drops the event. The classroom controller adopts it too.
class YBVideoViewDelegate {
public:
    virtual ~YBVideoViewDelegate() = default;

    // Whether the control bar may be dragged now.
    virtual void canDragBar(bool) { }
    // A click (released) on the video area outside any control.
    virtual void clickBigView() { }
    // The control bar has just been hidden (also when it was hidden already).
    virtual void hiddenControlBar() { }
};
