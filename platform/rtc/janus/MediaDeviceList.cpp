/*
 * Lists the devices of one media kind as RtcDeviceInfo entries. When the platform list is empty,
 * one entry with kDefaultId and a fallback name stands in for it. Video rendering always gets its
 * single default entry.
 */
#include "platform/rtc/janus/MediaDeviceList.h"

#include "platform/rtc/webrtc/SoundDeviceList.h"
#include "platform/rtc/webrtc/VideoCaptureDevices.h"

namespace platform {

namespace {

std::vector<RtcDeviceInfo> infos(RtcDeviceType type, const std::vector<LocalDevice>& devices, const char* fallback)
{
    std::vector<RtcDeviceInfo> found;
    for (const auto& device : devices)
        found.push_back({ type, device.id, device.name });
    // The placeholder keeps the list from ever being empty for the three listed kinds.
    if (found.empty())
        found.push_back({ type, MediaDeviceList::kDefaultId, fallback });
    return found;
}

} // namespace

std::vector<RtcDeviceInfo> MediaDeviceList::devices(RtcDeviceType type)
{
    switch (type) {
    case RtcDeviceType::VideoCapture:
        return infos(type, VideoCaptureDevices::list(), "Test pattern");
    case RtcDeviceType::AudioRecording:
        return infos(type, SoundDeviceList::microphones(), "Default microphone");
    case RtcDeviceType::AudioPlayout:
        return infos(type, SoundDeviceList::speakers(), "Default speaker");
    case RtcDeviceType::VideoRender:
        return { { type, kDefaultId, "Default renderer" } };
    }
    // Reached only for a value outside the enum's four cases, which gets an empty list.
    return {};
}

} // namespace platform
