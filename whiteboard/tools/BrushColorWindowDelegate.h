#pragma once

#include "platform/ui/WindowDelegate.h"

#include <cstdint>

// The colour pop-up's delegate (its window delegate): hears the chosen
// palette index.
class BrushColorWindowDelegate : public virtual platform::WindowDelegate {
public:
    virtual void updateBrushColor(std::int64_t) { }
};
