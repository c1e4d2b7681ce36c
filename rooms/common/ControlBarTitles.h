#pragma once

#include <string>

// The texts of the control bars' buttons and clock in the interface's
// language, looked up once when a bar is made (a text missing from the
// tables reads as its key). The one-to-one bar leaves the two mute-all
// titles unused.
struct ControlBarTitles {
    std::string muteButtonTitle;
    std::string unMuteButtonTitle;
    std::string enableVideoButtonTitle;
    std::string disableVideoButtonTitle;
    std::string layoutButtonTitle;
    std::string shareScreenButtonTitle;
    std::string stopShareScreenButtonTitle;
    std::string volumeButtonTitle;
    std::string shutRemoteButtonTitle;
    std::string openRemoteButtonTitle;
    std::string closeClassButtonTitle;
    // Both clock formats take one integer: minutes to the start, minutes of
    // overrun left.
    std::string classDoingTipsTitle;
    std::string classEndTipsTitle;
    std::string baibanButtonTitle;
    std::string allMuteButtonTitle;
    std::string allNoMuteButtonTitle;

    static ControlBarTitles localized();
};
