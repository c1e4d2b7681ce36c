#pragma once

class ZRBaseButton;

// What the room hears from its control bar: each press with the pressed
// button. Every operation is optional; one a room does not override drops
// the press.
class YBControlBarDelegate {
public:
    virtual ~YBControlBarDelegate() = default;

    virtual void allMuteEvent(ZRBaseButton&) { }
    virtual void allUnmuteBtn(ZRBaseButton&) { }
    virtual void muteEvent(ZRBaseButton&) { }
    virtual void localVideoSwitchEvent(ZRBaseButton&) { }
    virtual void videoSelectorEvent(ZRBaseButton&) { }
    virtual void micSelectorEvent(ZRBaseButton&) { }
    virtual void shutRemoteVideoEvent(ZRBaseButton&) { }
    virtual void localVolumeEvent(ZRBaseButton&) { }
    virtual void shareScreenEvent(ZRBaseButton&) { }
    virtual void localLayoutEvent(ZRBaseButton&) { }
    virtual void finishClassEvent(ZRBaseButton&) { }
    virtual void baiBanEvent(ZRBaseButton&) { }
};
