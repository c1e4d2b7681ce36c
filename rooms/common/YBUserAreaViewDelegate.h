#pragma once

namespace platform {
class Object;
}

// What the small-class room's tile strip tells its room controller, each
// with the control that caused it. Every operation is optional: the default
// does nothing. The classroom controller adopts it and answers none.
class YBUserAreaViewDelegate {
public:
    virtual ~YBUserAreaViewDelegate() = default;

    // Never sent by the strip: a tile's double click travels as a notification.
    virtual void clickDoubleMouse(platform::Object&) { }
    // A page arrow was pressed; sent before the page changes.
    virtual void clickLeftButton(platform::Object&) { }
    virtual void clickRightButton(platform::Object&) { }
};
