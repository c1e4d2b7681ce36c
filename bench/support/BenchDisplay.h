#pragma once

#include "platform/ui/x11/X11WindowSystem.h"

#include <memory>

namespace bench {

// The display the on-screen benchmarks draw on, set up once: $DISPLAY when
// set, otherwise an Xvfb of its own; installed as the window system. Null
// when neither can be had.
std::shared_ptr<platform::x11::X11WindowSystem>& benchDisplay();

// The processor time (user and system, in seconds) the private Xvfb has
// used so far; negative on $DISPLAY, whose server is not this program's.
double benchServerSeconds();

} // namespace bench
