#pragma once

#include "platform/ui/WindowController.h"

// The window controller of the one-to-one room's window. Nothing opens that
// room yet, so the type has no behaviour of its own beyond a window
// controller's.
class ZRVideoWindowController : public platform::WindowController {
public:
    using platform::WindowController::WindowController;
};
