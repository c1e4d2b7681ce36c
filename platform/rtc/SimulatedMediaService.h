#pragma once

#include "platform/rtc/RtcBackend.h"
#include "platform/rtc/RtcVideoPicture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class SimulatedRtcEngine;
class SimulatedMediaParticipant;

// The media service simulated inside the process. Deterministic and driven
// by the main run loop: join completions and events reach the engine's
// delegate on the main queue `deliveryDelay()` seconds after their cause, in
// order; network quality is reported every two seconds while joined.
//
// Tests script remote users (participant()): they join and leave channels
// and mute their audio or video, and the local engine hears of it as the
// kit's events. The machine's cameras, microphones and speakers are
// configurable lists with a current device each; every engine operation's
// result code can be set. Main thread only, except the device lists, which
// the engine may read from any thread.
class SimulatedMediaService final : public RtcBackend, public std::enable_shared_from_this<SimulatedMediaService> {
public:
    enum class Operation {
        SetChannelProfile,
        EnableVideo,
        SetVideoEncoderConfiguration,
        EnableAudioVolumeIndication,
        JoinChannel,
        LeaveChannel,
        AdjustPlaybackSignalVolume,
        AdjustRecordingSignalVolume,
        SetAudioProfile,
        MuteLocalAudioStream,
        MuteAllRemoteAudioStreams,
        SetupLocalVideo,
        SetupRemoteVideo,
        StartPreview,
        StopPreview,
        MuteLocalVideoStream,
        EnableLocalVideo,
        MuteAllRemoteVideoStreams,
        MuteRemoteVideoStream,
        SetRemoteVideoStream,
        SetLocalRenderMode,
        SetRemoteRenderMode,
        SetDevice,
        StartScreenCapture,
        StopScreenCapture,
        EnableLastmileTest,
        DisableLastmileTest,
    };

    // A scripted remote user as the service knows it.
    struct RemoteUser {
        std::uint64_t uid { 0 };
        std::string channel;
        bool audioMuted { false };
        bool videoMuted { false };
        bool videoEnabled { true };
        Size videoSize { 640, 480 };
        // While on, the user's stream carries its screen instead of its camera.
        bool sharingScreen { false };
        Size screenSize { 1920, 1080 };
        // How loud the user speaks, 0..255.
        int volume { 0 };

        // The stream sends pictures: a shared screen is sent even with the
        // camera switched off, a muted stream sends nothing.
        bool isSendingVideo() const { return (videoEnabled || sharingScreen) && !videoMuted; }
        Size streamSize() const { return sharingScreen ? screenSize : videoSize; }
    };

    static std::shared_ptr<SimulatedMediaService> shared();
    SimulatedMediaService();

    // --- backend
    std::shared_ptr<RtcEngine> sharedEngine(const std::string& appId, std::weak_ptr<RtcEngineDelegate> delegate) override;
    void destroySharedEngine() override;
    std::string sdkVersion() const override { return "3.0.0 (simulated)"; }
    // The engine in use, if one is made and not destroyed.
    std::shared_ptr<SimulatedRtcEngine> engine() const { return m_engine; }

    // --- test controls
    void setDeliveryDelay(double seconds) { m_deliveryDelay = seconds < 0 ? 0 : seconds; }
    double deliveryDelay() const { return m_deliveryDelay; }
    // Makes `operation` fail with `code` (0 restores success); a failed
    // operation changes nothing.
    void setResultCode(Operation operation, int code);
    std::optional<int> failureFor(Operation operation) const;
    // The qualities reported for `uid` every two seconds (1, 1 unless set).
    void setNetworkQuality(std::uint64_t uid, int txQuality, int rxQuality);
    std::pair<int, int> networkQuality(std::uint64_t uid) const;
    void setLastmileQuality(int quality) { m_lastmileQuality = quality; }
    int lastmileQuality() const { return m_lastmileQuality; }
    // Called with each journal line as the engine is called (tests that
    // check the order of calls across services).
    void setCallObserver(std::function<void(const std::string& call)> observer) { m_callObserver = std::move(observer); }
    void noteCall(const std::string& call) const
    {
        if (m_callObserver)
            m_callObserver(call);
    }
    // The id given to a local user who joins with id 0.
    std::uint64_t assignUid() { return m_nextAssignedUid++; }

    // --- the machine's devices (any thread)
    // Replaces the list of one type; the first device becomes the current one.
    void setDevices(RtcDeviceType type, std::vector<RtcDeviceInfo> devices);
    std::vector<RtcDeviceInfo> devices(RtcDeviceType type) const;
    std::optional<RtcDeviceInfo> currentDevice(RtcDeviceType type) const;
    // Makes the listed device current; false when it is not listed.
    bool chooseDevice(RtcDeviceType type, const std::string& deviceId);
    // Called on the enumerating thread at every enumeration (tests).
    void setEnumerationObserver(std::function<void(RtcDeviceType)> observer);
    void noteEnumeration(RtcDeviceType type) const;

    // --- remote users
    SimulatedMediaParticipant participant(std::uint64_t uid);
    // The remote users in `channel`, in joining order.
    std::vector<RemoteUser> remoteUsers(const std::string& channel) const;
    std::optional<RemoteUser> remoteUser(std::uint64_t uid) const;
    // The local engine lost its connection and joined its channel again.
    void rejoinLocalUser();

    // Used by SimulatedMediaParticipant.
    void remoteJoin(std::uint64_t uid, const std::string& channel);
    void remoteLeave(std::uint64_t uid, RtcUserOfflineReason reason);
    void remoteUpdate(std::uint64_t uid, const std::function<void(RemoteUser&)>& change);

    // --- pictures
    // What `view` shows now, if it is bound to a user whose video is there.
    std::optional<RtcVideoPicture> pictureForView(const View* view) const;

private:
    struct DeviceList {
        std::vector<RtcDeviceInfo> devices;
        std::string currentId;
    };

    double m_deliveryDelay { 0.01 };
    std::map<Operation, int> m_failures;
    std::function<void(const std::string&)> m_callObserver;
    std::map<std::uint64_t, std::pair<int, int>> m_networkQuality;
    int m_lastmileQuality { 1 };
    std::uint64_t m_nextAssignedUid { 100000 };
    std::shared_ptr<SimulatedRtcEngine> m_engine;
    std::vector<RemoteUser> m_remoteUsers;

    mutable std::mutex m_deviceMutex;
    std::map<RtcDeviceType, DeviceList> m_devices;
    std::function<void(RtcDeviceType)> m_enumerationObserver;
};

} // namespace platform
