#pragma once

#include "whiteboard/tools/WhiteBoardBarDelegate.h"

// What the whiteboard tool window passes on to its room: the very presses
// the bar reports to the window, so the room listens with the same interface.
using WhiteBoardWindowDelegate = WhiteBoardBarDelegate;
