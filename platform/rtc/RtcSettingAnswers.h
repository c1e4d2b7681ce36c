#pragma once

#include "platform/rtc/RtcTypes.h"

namespace platform {

// How every engine answers the settings it takes but cannot wholly apply,
// one rule for the simulated and the networked kit alike.
namespace RtcSettingAnswers {

// Default, speech, music, music in stereo, high-quality music, high-quality
// music in stereo.
constexpr int kAudioProfiles = 6;
constexpr int kAudioScenarios = 6;

// The stereo profiles: their bitrate is applied, the sound is sent in mono.
constexpr bool isStereoProfile(int profile) { return profile == 3 || profile == 5; }

// InvalidArgument for a profile or scenario the kit does not have (nothing
// is applied); NotSupported for a stereo profile (its bitrate is applied);
// Ok otherwise.
constexpr int audioProfile(int profile, int scenario)
{
    if (profile < 0 || profile >= kAudioProfiles || scenario < 0 || scenario >= kAudioScenarios)
        return RtcError::InvalidArgument;
    return isStereoProfile(profile) ? RtcError::NotSupported : RtcError::Ok;
}

// NotSupported when the configuration asks for a floor, a minimum bitrate
// or frame rate, which no encoder here keeps (0 and below ask for none);
// the rest of the configuration is applied either way.
constexpr int encoderConfiguration(const RtcVideoEncoderConfiguration& configuration)
{
    return configuration.minBitrate > 0 || configuration.minFrameRate > 0 ? RtcError::NotSupported : RtcError::Ok;
}

} // namespace RtcSettingAnswers

} // namespace platform
