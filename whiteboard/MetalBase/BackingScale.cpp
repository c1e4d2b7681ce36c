/*
 * Reads the backing scale factor from the main screen or from the first listed screen, and uses 1
 * when there is no screen.
 */
#include "whiteboard/MetalBase/BackingScale.h"

#include "platform/ui/Screen.h"

double BackingScale::mainScreen()
{
    auto screen = platform::Screen::mainScreen();
    return screen ? screen->backingScaleFactor() : 1.0;
}

double BackingScale::firstScreen()
{
    auto screens = platform::Screen::screens();
    return screens.empty() ? 1.0 : screens.front()->backingScaleFactor();
}
