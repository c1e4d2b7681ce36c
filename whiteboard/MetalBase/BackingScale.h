#pragma once

#include <functional>

// The screens' backing scale factors (device pixels per point) as the engine
// reads them: the main screen's for render targets and texture sizes, the
// first screen's for stroke points. The window system installs where they
// come from; until it does, and where it answers nothing sensible, both are 1.
class BackingScale {
public:
    static double mainScreen();
    static double firstScreen();
    static void setSource(std::function<double()> mainScreen, std::function<double()> firstScreen);
};
