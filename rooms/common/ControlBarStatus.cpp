/*
 * Gives a bar's buttons the picture and title for the room's state through showImageAndTitle, each
 * title naming what a click would do next. clockFace turns one clock report into a text, a dot
 * image and a title colour, and showClock applies that face to the clock button.
 */
#include "rooms/common/ControlBarStatus.h"

#include "platform/foundation/Localization.h"
#include "rooms/common/ControlBarButtons.h"
#include "rooms/common/ControlBarColors.h"
#include "services/util/StringExtension.h"

#include <algorithm>

namespace ControlBarStatus {

using ControlBarButtons::showImageAndTitle;

void showLocalAudioMute(ZRBaseButton& button, const ControlBarTitles& titles, bool microphoneOn)
{
    if (microphoneOn)
        showImageAndTitle(button, "local_mute_icon", titles.muteButtonTitle);
    else
        showImageAndTitle(button, "local_no_mute_icon", titles.unMuteButtonTitle);
}

void showLocalVideoDisplay(ZRBaseButton& button, const ControlBarTitles& titles, bool cameraOn)
{
    if (cameraOn)
        showImageAndTitle(button, "local_video_enable_icon", titles.disableVideoButtonTitle);
    else
        showImageAndTitle(button, "local_video_disable_icon", titles.enableVideoButtonTitle);
}

void showStreamVideoMute(ZRBaseButton& button, const ControlBarTitles& titles, bool remoteVideosOff)
{
    if (remoteVideosOff)
        showImageAndTitle(button, "disable_remote_icon", titles.openRemoteButtonTitle);
    else
        showImageAndTitle(button, "enable_remote_icon", titles.shutRemoteButtonTitle);
}

void showShareVideo(ZRBaseButton& button, const ControlBarTitles& titles, bool sharing)
{
    if (sharing)
        showImageAndTitle(button, "stop_share_screen_icon", titles.stopShareScreenButtonTitle);
    else
        showImageAndTitle(button, "share_screen_icon", titles.shareScreenButtonTitle);
}

ClockFace clockFace(std::int64_t number, std::int64_t status, const ControlBarTitles& titles)
{
    // The count is the one argument to both minute formats.
    const auto count = std::to_string(number);
    switch (status) {
    // Before the start: for example, number 3 fills classDoingTipsTitle with "3", shown in green
    // beside the grey dot.
    case ClockBeforeStart:
        return { platform::formatText(titles.classDoingTipsTitle, { count }), "gray_point", ControlBarColors::clockGreen() };
    // In overrun, the minutes left show in red beside the green dot.
    case ClockOverrun:
        return { platform::formatText(titles.classEndTipsTitle, { count }), "green_point", ControlBarColors::red() };
    default:
        break;
    }
    // Elapsed time never runs backwards; a negative report reads as the start.
    auto elapsed = stringWithTimeToHHmmss(std::max<std::int64_t>(number, 0));
    // The padding is added only when the localized language key reads "us".
    if (platform::localized("GLOBAL_APP_LANGUAGE") == "us")
        elapsed = "        " + elapsed;
    // Running, ending soon and any unknown status share the green dot; only ending soon turns the
    // time red.
    return { elapsed, "green_point", status == ClockEndingSoon ? ControlBarColors::red() : ControlBarColors::clock() };
}

void showClock(ZRBaseButton& clock, std::int64_t number, std::int64_t status, const ControlBarTitles& titles)
{
    auto face = clockFace(number, status, titles);
    showImageAndTitle(clock, face.imageName, face.title, face.titleColor);
}

} // namespace ControlBarStatus
