#pragma once

class ZRBaseButton;

// What the classroom's video area tells its room controller. Every operation
// is optional.
class CRViewDelegate {
public:
    virtual ~CRViewDelegate() = default;
    virtual void shareScreenEvent(ZRBaseButton&) { }
    // The control bar has just been hidden.
    virtual void hiddenControlBar() { }
    // The mouse went up over the video area.
    virtual void clickBigView() { }
};
