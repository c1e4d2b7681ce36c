#pragma once

class ZRBaseButton;

// Hears the presses of the whiteboard tool bar's five tools, each with the
// pressed button. Every operation does nothing unless overridden.
class WhiteBoardBarDelegate {
public:
    virtual ~WhiteBoardBarDelegate() = default;

    virtual void mouseClick(ZRBaseButton&) { }
    virtual void brushClick(ZRBaseButton&) { }
    virtual void formatClick(ZRBaseButton&) { }
    virtual void laserPenClick(ZRBaseButton&) { }
    virtual void eraseClick(ZRBaseButton&) { }
};
