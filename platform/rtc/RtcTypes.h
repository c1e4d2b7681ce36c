#pragma once

#include "platform/foundation/Geometry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class View;

// The values the media kit hands around. Numbers that the kit defines
// (device types, render and mirror modes, stream types, result codes) keep
// the kit's own numbering, because the lesson service sends some of them.

enum class RtcDeviceType {
    AudioPlayout = 0,
    AudioRecording = 1,
    VideoRender = 2,
    VideoCapture = 3,
};

// A device as the kit lists it.
struct RtcDeviceInfo {
    RtcDeviceType type { RtcDeviceType::AudioPlayout };
    std::string deviceId;
    std::string deviceName;

    bool operator==(const RtcDeviceInfo&) const = default;
};

enum class RtcRenderMode {
    // The video fills the view, cropped.
    Hidden = 1,
    // The whole video inside the view.
    Fit = 2,
};

enum class RtcVideoMirrorMode {
    Auto = 0,
    Enabled = 1,
    Disabled = 2,
};

enum class RtcRemoteVideoStreamType {
    High = 0,
    Low = 1,
};

enum class RtcUserOfflineReason {
    Quit = 0,
    Dropped = 1,
};

struct RtcVideoEncoderConfiguration {
    Size dimensions;
    std::int64_t frameRate { 0 };
    std::int64_t minFrameRate { 0 };
    std::int64_t bitrate { 0 };
    std::int64_t minBitrate { 0 };
    std::int64_t degradationPreference { 0 };
    std::int64_t mirrorMode { 0 };
    std::int64_t orientationMode { 0 };

    bool operator==(const RtcVideoEncoderConfiguration&) const = default;
};

// Where one user's video is drawn. The view is held weakly: a view that goes
// away simply shows nothing any more.
struct RtcVideoCanvas {
    std::uint64_t uid { 0 };
    std::weak_ptr<View> view;
    RtcRenderMode renderMode { RtcRenderMode::Hidden };
};

struct RtcScreenCaptureParameters {
    Size dimensions;
    std::int64_t frameRate { 0 };
    std::int64_t bitrate { 0 };

    bool operator==(const RtcScreenCaptureParameters&) const = default;
};

// One user's loudness in a volume report: 0 (silent) to 255.
struct RtcAudioVolumeInfo {
    std::uint64_t uid { 0 };
    int volume { 0 };

    bool operator==(const RtcAudioVolumeInfo&) const = default;
};

// What volume reports may be asked for: at most this often (ms), with at
// most this much smoothing (each report weighs the one before this many times).
namespace RtcVolumeReports {
constexpr int kShortestIntervalMs = 10;
constexpr int kMostSmoothing = 10;
} // namespace RtcVolumeReports

// A running capture of a display region, as the kit was asked for it. The
// region is in points from the display's top-left corner, y growing down.
struct RtcScreenCapture {
    std::uint32_t displayId { 0 };
    Rect region;
    RtcScreenCaptureParameters parameters;

    bool operator==(const RtcScreenCapture&) const = default;
};

// Result codes of the engine's operations; 0 is success, failures are negative.
namespace RtcError {
constexpr int Ok = 0;
constexpr int Failed = -1;
constexpr int InvalidArgument = -2;
constexpr int NotReady = -3;
// The engine cannot do what was asked (part of it may have been applied).
constexpr int NotSupported = -4;
constexpr int NotInitialized = -7;
constexpr int JoinChannelRejected = -17;
constexpr int LeaveChannelRejected = -18;
constexpr int InvalidAppId = -101;
constexpr int InvalidChannelName = -102;
} // namespace RtcError

} // namespace platform
