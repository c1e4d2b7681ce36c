#pragma once

#include "platform/rtc/RtcTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class RtcEngine;

// Events of the media engine. Every event does nothing by default, so a
// delegate implements only what it cares about. User ids are the kit's
// unsigned numbers; 0 in a quality report means the local user.
class RtcEngineDelegate {
public:
    virtual ~RtcEngineDelegate() = default;

    // --- channel
    virtual void didJoinChannel(RtcEngine&, const std::string& /*channel*/, std::uint64_t /*uid*/, int /*elapsed*/) { }
    virtual void didRejoinChannel(RtcEngine&, const std::string& /*channel*/, std::uint64_t /*uid*/, int /*elapsed*/) { }
    virtual void didJoinedOfUid(RtcEngine&, std::uint64_t /*uid*/, int /*elapsed*/) { }
    virtual void didOfflineOfUid(RtcEngine&, std::uint64_t /*uid*/, RtcUserOfflineReason) { }
    // A failure the engine met on its own, after the operation had returned
    // (a join the server refused: RtcError::JoinChannelRejected).
    virtual void didOccurError(RtcEngine&, int /*errorCode*/) { }

    // --- video
    virtual void firstLocalVideoFrame(RtcEngine&, Size, int /*elapsed*/) { }
    virtual void firstRemoteVideoDecoded(RtcEngine&, std::uint64_t /*uid*/, Size, int /*elapsed*/) { }
    virtual void didVideoMuted(RtcEngine&, bool /*muted*/, std::uint64_t /*uid*/) { }
    virtual void didVideoEnabled(RtcEngine&, bool /*enabled*/, std::uint64_t /*uid*/) { }
    virtual void didLocalVideoEnabled(RtcEngine&, bool /*enabled*/, std::uint64_t /*uid*/) { }
    virtual void videoSizeChanged(RtcEngine&, std::uint64_t /*uid*/, Size, int /*rotation*/) { }
    virtual void videoDidStop(RtcEngine&) { }

    // --- audio
    virtual void didAudioMuted(RtcEngine&, bool /*muted*/, std::uint64_t /*uid*/) { }
    virtual void didMicrophoneEnabled(RtcEngine&, bool /*enabled*/) { }
    virtual void firstRemoteAudioFrame(RtcEngine&, std::uint64_t /*uid*/, int /*elapsed*/) { }
    // Every interval asked for by enableAudioVolumeIndication: each user's
    // smoothed volume (the local user as 0) and the loudest of them.
    virtual void reportAudioVolumeIndication(
        RtcEngine&, const std::vector<RtcAudioVolumeInfo>& /*speakers*/, int /*totalVolume*/)
    {
    }

    // --- network, devices and data
    virtual void networkQuality(RtcEngine&, std::uint64_t /*uid*/, int /*txQuality*/, int /*rxQuality*/) { }
    virtual void lastmileQuality(RtcEngine&, int /*quality*/) { }
    virtual void deviceStateChanged(RtcEngine&, const std::string& /*deviceId*/, RtcDeviceType, int /*state*/) { }
    virtual void receiveStreamMessage(
        RtcEngine&, std::uint64_t /*uid*/, int /*streamId*/, const std::string& /*data*/)
    {
    }
};

} // namespace platform
