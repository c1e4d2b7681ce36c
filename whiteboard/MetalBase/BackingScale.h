#pragma once

// The screens' backing scale factors (device pixels per point) as the engine
// reads them: the main screen's for render targets and texture sizes, the
// first screen's for stroke points. Without a screen both are 1.
class BackingScale {
public:
    static double mainScreen();
    static double firstScreen();
};
