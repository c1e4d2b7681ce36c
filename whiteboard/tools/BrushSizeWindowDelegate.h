#pragma once

#include "platform/ui/WindowDelegate.h"

// The size pop-up's delegate (its window delegate): hears the chosen size in points.
class BrushSizeWindowDelegate : public virtual platform::WindowDelegate {
public:
    virtual void updateBrushSize(double) { }
};
