#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <string>

namespace platform {

struct PublisherSettings {
    // Whose test pattern the camera shows when the machine has no camera device.
    std::uint64_t uid { 0 };
    // The camera to open (VideoCaptureDevices' id); empty for the first one.
    std::string cameraDevice;
    // The microphone to record (SoundDeviceList's id); empty for the default.
    std::string microphone;
    // Whether the camera opens with the publisher (off: setCamera opens it).
    bool cameraOn { true };
    Size dimensions { 640, 360 };
    int frameRate { 15 };
    int bitrateKbps { 400 };
    // Sends the picture flipped left to right.
    bool mirrored { false };
    // How full (in percent) the encoder's buffer may get before it drops a
    // frame to keep the quality; 0 never drops, keeping the frame rate.
    int dropFrameThreshold { 0 };
    // Opus bitrate of the microphone.
    int audioBitrateKbps { 32 };
    // Draws the capture time into the test pattern (FrameTimeStamp), so a
    // receiver can measure the delay from capture to decoded frame.
    bool stampCaptureTime { false };
};

} // namespace platform
