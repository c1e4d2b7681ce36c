#pragma once

// What the one-to-one room's main video view tells the room. The operation
// is optional: a delegate that does not override it drops it.
class ZRVideoViewDelegate {
public:
    virtual ~ZRVideoViewDelegate() = default;

    // The big tile was clicked.
    virtual void clickBigView() { }
};
