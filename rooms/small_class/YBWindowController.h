#pragma once

#include "platform/ui/WindowController.h"

// The small-class room's window controller. Nothing opens the room from the
// login road yet, so for now it is only the type the login's controller
// names for such a room.
class YBWindowController : public platform::WindowController {
public:
    using platform::WindowController::WindowController;
};
