#pragma once

class ZRBaseButton;

// What the one-to-one control bar hands to the room: every press, with the
// pressed button. All operations are optional; a press the delegate does
// not take is dropped.
class ZRControlBarDelegate {
public:
    virtual ~ZRControlBarDelegate() = default;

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
