#pragma once

#include "platform/foundation/Color.h"
#include "rooms/common/ControlBarTitles.h"

#include <cstdint>
#include <string>

class ZRBaseButton;

// The looks the control bars give their buttons for the room's states, the
// same in every room.
namespace ControlBarStatus {

// Microphone on: "mute" picture and title; off: the "unmute" ones.
void showLocalAudioMute(ZRBaseButton& button, const ControlBarTitles& titles, bool microphoneOn);
// Camera on: the enabled camera with the title that switches it off.
void showLocalVideoDisplay(ZRBaseButton& button, const ControlBarTitles& titles, bool cameraOn);
// All remote videos off: the button offers to open them again.
void showStreamVideoMute(ZRBaseButton& button, const ControlBarTitles& titles, bool remoteVideosOff);
// Sharing: the button offers to stop.
void showShareVideo(ZRBaseButton& button, const ControlBarTitles& titles, bool sharing);

// The clock's statuses as the class clock reports them.
enum ClockStatus : std::int64_t {
    ClockBeforeStart = 1, // number: minutes to the start
    ClockRunning = 2, // number: seconds since the start
    ClockEndingSoon = 3, // number: seconds since the start, in the last minutes
    ClockOverrun = 4, // number: minutes of the allowed overrun left
};

// What the clock shows for one report.
struct ClockFace {
    std::string title;
    std::string imageName;
    platform::Color titleColor;
};

// The face of `number` under `status`. The elapsed time reads as
// HH:mm:ss, with eight spaces in front in the English build so that it
// lines up with the wider English texts; an unknown status reads as running.
ClockFace clockFace(std::int64_t number, std::int64_t status, const ControlBarTitles& titles);
// Shows the face on the clock button: the dot first, then the title.
void showClock(ZRBaseButton& clock, std::int64_t number, std::int64_t status, const ControlBarTitles& titles);

} // namespace ControlBarStatus
