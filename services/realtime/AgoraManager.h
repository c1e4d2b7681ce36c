#pragma once

#include "platform/rtc/RtcEngine.h"
#include "services/api/models/QVClassDataModel.h"
#include "services/util/AgoraRtcDeviceInfo.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Timer;
class View;
}

template<typename T>
class ProcessWide;

// The lesson's media: binds the lesson keys, starts the engine with the
// stored encoder settings, shows the local camera in the room's own tile and
// joins the channel; its join completion logs the messaging service in and
// applies the lesson's audio settings. A join that fails, or has not
// completed after kMessagingWaitForMedia seconds, does not hold the
// messaging service back: it is logged in then, once per start, so the
// lesson's commands and chat arrive while the media engine tries again.
// While the engine reports failed joins the user is told so (a timed
// message, again every kMediaFailureReminder seconds while it lasts). While the lesson runs it lists and
// switches devices, mutes, binds remote video to views and captures the
// screen; it forwards the engine's events to one stored callback per kind
// (the latest registration wins). Leaving destroys the engine, and the
// wrapper lets go of it, so nothing talks to a destroyed engine afterwards.
//
// Operations that reach the engine answer with its result code; without an
// engine they answer platform::RtcError::NotInitialized.
class AgoraManager final : public platform::RtcEngineDelegate, public std::enable_shared_from_this<AgoraManager> {
public:
    using Text = std::optional<std::string>;
    using ViewRef = std::shared_ptr<platform::View>;
    using Canvas = std::shared_ptr<platform::RtcVideoCanvas>;
    using DeviceList = std::vector<AgoraRtcDeviceInfo>;
    using DeviceListCallback = std::function<void(const DeviceList&)>;
    using FlagCallback = std::function<void(bool)>;
    using UidCallback = std::function<void(std::uint64_t uid)>;
    using QualityCallback = std::function<void(int quality)>;

    static std::shared_ptr<AgoraManager> shareInstance();

    static constexpr double kMessagingWaitForMedia = 10.0;
    static constexpr double kMediaFailureReminder = 30.0;
    static constexpr double kMediaFailureMessageSeconds = 5.0;

    AgoraManager(const AgoraManager&) = delete;
    AgoraManager& operator=(const AgoraManager&) = delete;

    // === Start, join and leave
    // Binds the last lesson access, starts the engine, shows the local video
    // in `view`, starts the preview and joins. `isTapVideo` is not used.
    void startVideoClassModel(const ViewRef& view, bool isTapVideo, std::function<void(std::int64_t)> blockAudioVolume);
    // Binds the keys of `lesson`, or placeholders when there is none.
    void bindingAccountInfo(const std::shared_ptr<QVClassDataModel>& lesson);
    void initializeAgoraEngine();
    void initializeAgoraEngine(bool enableLog);
    void enableAgoraLog();
    void setLocalVideoAttribute(std::int64_t uid, const ViewRef& view);
    // A new canvas of `uid` in `view` (fill mode), filed under the decimal id.
    Canvas setAgoraVideoCanvas(std::uint64_t uid, const ViewRef& view);
    void joinChannel();
    // Detaches the local video, leaves, stops the preview and destroys the
    // engine, then calls `completion` with true.
    void quitLiveVideo(FlagCallback completion);

    // === Devices
    // Each lists one kind of device off the main thread and answers on it
    // with the wrapper's list, the device in use marked. Makes an engine
    // first when none is held.
    void getAudioRecordingDivice(DeviceListCallback callback);
    void getAudioPlayoutDivice(DeviceListCallback callback);
    void getVideoCaptureDivice(DeviceListCallback callback);
    void getVideoRenderDivice(DeviceListCallback callback);
    std::optional<AgoraRtcDeviceInfo> getCurrentAudioRecordingDivice();
    std::optional<AgoraRtcDeviceInfo> getCurrentAudioPlayoutDivice();
    std::optional<AgoraRtcDeviceInfo> getCurrentVideoCaptureDivice();
    std::optional<AgoraRtcDeviceInfo> getCurrentVideoRenderDivice();
    // Switches to the item's device; 0 when switched.
    std::int32_t setDeviceByUser(const AgoraRtcDeviceInfo& device);

    // === Muting (the flag names the wanted state)
    // Calls `block` with whether the engine accepted.
    void enableLocalAudioForUser(bool enabled, FlagCallback block);
    // Calls `block` with the wanted state only when the camera switch succeeded.
    void enableLocalVideoForUser(bool enabled, FlagCallback block);
    int muteRemoteAllAudioStreamForUser(bool mute);
    int muteRemoteAllVideoStreamForUser(bool mute);
    int muteRemoteVideoStreamForUser(std::uint64_t uid, bool mute);
    // The small stream when `small`, else the large one.
    void setVideoStreamType(bool small, std::uint64_t uid);

    // === Render views
    void setRemoteVideoCanvas(std::uint64_t uid, const ViewRef& view);
    // Fill (cropped) or fit for a user who has a canvas; nothing otherwise.
    void updateVideoCanvas(const std::string& uid, bool fill, bool local);
    void updateLocalCanvasView(const ViewRef& view);

    // === Mirror
    std::int32_t setMirrorModeForLocalVideo(bool mirror);
    std::int32_t enableMirrorModeForLocalVideo();
    std::int32_t disableMirrorModeForLocalVideo();

    // === Screen capture
    // Captures (2, 25, width - 4, height - 5) of the first display; 0 when started.
    std::int64_t beginShareScreenWindowByAgora(const platform::Rect& rect);
    std::int64_t endShareScreenWindowByAgora();
    std::int64_t stopShareScreenWindowByAgora(const void* ignored);

    // === Network probe
    // Tests the link before a lesson: `support` for qualities 1 to 4 (and 1
    // when the test cannot start), `noSupport` for 5 and 6, `unknown` for 0.
    void networkStautsSupportLesson(QualityCallback support, QualityCallback noSupport, QualityCallback unknown);

    // === Stored event callbacks (the latest setting wins)
    void setBlockDidLocalJoinedOfUid(UidCallback block) { m_blockDidLocalJoinedOfUid = std::move(block); }
    void setBlockDidJoinedOfUid(UidCallback block) { m_blockDidJoinedOfUid = std::move(block); }
    void setBlockDidOfflineOfUid(UidCallback block) { m_blockDidOfflineOfUid = std::move(block); }
    void setBlockDidRejoinChannel(std::function<void(std::uint64_t uid, const std::string& channel)> block)
    {
        m_blockDidRejoinChannel = std::move(block);
    }
    void setBlockFirstLocalVideoDecodedOfUid(std::function<void(platform::Size)> block)
    {
        m_blockFirstLocalVideoDecodedOfUid = std::move(block);
    }
    void setBlockFirstRemoteVideoDecodedOfUid(std::function<void(std::uint64_t uid, platform::Size)> block)
    {
        m_blockFirstRemoteVideoDecodedOfUid = std::move(block);
    }
    void setBlockDidRemoteUserVideoMuted(std::function<void(std::uint64_t uid, bool muted)> block)
    {
        m_blockDidRemoteUserVideoMuted = std::move(block);
    }
    // The user id arrives as decimal text.
    void setBlockDidRemoteMicrophoneEnabled(std::function<void(bool muted, const std::string& uid)> block)
    {
        m_blockDidRemoteMicrophoneEnabled = std::move(block);
    }
    void setBlockNetworkQuality(std::function<void(std::uint64_t uid, int txQuality, int rxQuality)> block)
    {
        m_blockNetworkQuality = std::move(block);
    }
    void setBlockDidMicrophoneEnabled(FlagCallback block) { m_blockDidMicrophoneEnabled = std::move(block); }
    void setBlockDidLocalVideoEnabled(std::function<void(bool enabled, std::uint64_t uid)> block)
    {
        m_blockDidLocalVideoEnabled = std::move(block);
    }
    void setBlockDidRemoteVideoSizeChange(std::function<void(std::uint64_t uid, platform::Size)> block)
    {
        m_blockDidRemoteVideoSizeChange = std::move(block);
    }
    // Stored for a remote video state event that the engine never reports.
    void setBlockDidRemoteVideoStateChangedOfUid(std::function<void(std::uint64_t uid, int state)> block)
    {
        m_blockDidRemoteVideoStateChangedOfUid = std::move(block);
    }

    // === Registration operations: the same as the setters above.
    void didLocalJoinedOfUid(UidCallback block) { setBlockDidLocalJoinedOfUid(std::move(block)); }
    void didJoinedOfUid(UidCallback block) { setBlockDidJoinedOfUid(std::move(block)); }
    void didOfflineOfUid(UidCallback block) { setBlockDidOfflineOfUid(std::move(block)); }
    void didRejoinChannel(std::function<void(std::uint64_t uid, const std::string& channel)> block)
    {
        setBlockDidRejoinChannel(std::move(block));
    }
    void firstLocalVideoDecodedOfUid(std::function<void(platform::Size)> block)
    {
        setBlockFirstLocalVideoDecodedOfUid(std::move(block));
    }
    void firstRemoteVideoDecodedOfUid(std::function<void(std::uint64_t uid, platform::Size)> block)
    {
        setBlockFirstRemoteVideoDecodedOfUid(std::move(block));
    }
    void didRemoteUserVideoMuted(std::function<void(std::uint64_t uid, bool muted)> block)
    {
        setBlockDidRemoteUserVideoMuted(std::move(block));
    }
    void blockDidRemoteMicrophoneEnabled(std::function<void(bool muted, const std::string& uid)> block)
    {
        setBlockDidRemoteMicrophoneEnabled(std::move(block));
    }
    void didMicrophoneEnabled(FlagCallback block) { setBlockDidMicrophoneEnabled(std::move(block)); }
    void didLocalVideoEnabled(std::function<void(bool enabled, std::uint64_t uid)> block)
    {
        setBlockDidLocalVideoEnabled(std::move(block));
    }
    void didRemoteVideoSizeChange(std::function<void(std::uint64_t uid, platform::Size)> block)
    {
        setBlockDidRemoteVideoSizeChange(std::move(block));
    }
    void didRemoteVideoStateChangedOfUid(std::function<void(std::uint64_t uid, int state)> block)
    {
        setBlockDidRemoteVideoStateChangedOfUid(std::move(block));
    }

    // === State
    const Text& channelKey() const { return m_channelKey; }
    const Text& channelName() const { return m_channelName; }
    std::int64_t uId() const { return m_uId; }
    const Text& signalingKey() const { return m_signalingKey; }
    const Text& app_ID() const { return m_app_ID; }
    // The engine of the current lesson; none before a start and after leaving.
    const std::shared_ptr<platform::RtcEngine>& agoraKit() const { return m_agoraKit; }
    const Canvas& localCanvas() const { return m_localCanvas; }
    ViewRef localViewSteam() const { return m_localViewSteam.lock(); }
    const std::map<std::string, Canvas>& dicCanvas() const { return m_dicCanvas; }
    bool mirrorMode() const { return m_mirrorMode; }
    void setMirrorMode(bool mirror) { m_mirrorMode = mirror; }
    const Text& logFileName() const { return m_logFileName; }
    // Emptied when a network probe starts; nothing fills it.
    const std::vector<int>& lastMileQulitySamples() const { return m_lastMileQulitySamples; }
    // Kept for callers that read it; the engine's profile is set at start.
    std::int64_t videoChannelProfile() const { return m_videoChannelProfile; }
    void setVideoChannelProfile(std::int64_t profile) { m_videoChannelProfile = profile; }

    const std::optional<AgoraRtcDeviceInfo>& currentAudioRecordingInfo() const { return m_currentAudioRecordingInfo; }
    void setCurrentAudioRecordingInfo(std::optional<AgoraRtcDeviceInfo> info) { m_currentAudioRecordingInfo = std::move(info); }
    const std::optional<AgoraRtcDeviceInfo>& currentAudioPlayoutInfo() const { return m_currentAudioPlayoutInfo; }
    void setCurrentAudioPlayoutInfo(std::optional<AgoraRtcDeviceInfo> info) { m_currentAudioPlayoutInfo = std::move(info); }
    const std::optional<AgoraRtcDeviceInfo>& currentVideoCaptureInfo() const { return m_currentVideoCaptureInfo; }
    void setCurrentVideoCaptureInfo(std::optional<AgoraRtcDeviceInfo> info) { m_currentVideoCaptureInfo = std::move(info); }
    const std::optional<AgoraRtcDeviceInfo>& currentVideoMirrorInfo() const { return m_currentVideoMirrorInfo; }
    void setCurrentVideoMirrorInfo(std::optional<AgoraRtcDeviceInfo> info) { m_currentVideoMirrorInfo = std::move(info); }
    const DeviceList& audioRecordingDivices() const { return m_audioRecordingDivices; }
    const DeviceList& audioPlayoutDivices() const { return m_audioPlayoutDivices; }
    const DeviceList& videoCaptureDivices() const { return m_videoCaptureDivices; }
    const DeviceList& videoRenderDivices() const { return m_videoRenderDivices; }

    // === Engine events
    void didJoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int elapsed) override;
    void didRejoinChannel(platform::RtcEngine&, const std::string& channel, std::uint64_t uid, int elapsed) override;
    void didJoinedOfUid(platform::RtcEngine&, std::uint64_t uid, int elapsed) override;
    void didOfflineOfUid(platform::RtcEngine&, std::uint64_t uid, platform::RtcUserOfflineReason) override;
    void firstLocalVideoFrame(platform::RtcEngine&, platform::Size, int elapsed) override;
    void firstRemoteVideoDecoded(platform::RtcEngine&, std::uint64_t uid, platform::Size, int elapsed) override;
    void didVideoMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override;
    void didVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid) override;
    void didLocalVideoEnabled(platform::RtcEngine&, bool enabled, std::uint64_t uid) override;
    void videoSizeChanged(platform::RtcEngine&, std::uint64_t uid, platform::Size, int rotation) override;
    void videoDidStop(platform::RtcEngine&) override;
    void didAudioMuted(platform::RtcEngine&, bool muted, std::uint64_t uid) override;
    void didMicrophoneEnabled(platform::RtcEngine&, bool enabled) override;
    void firstRemoteAudioFrame(platform::RtcEngine&, std::uint64_t uid, int elapsed) override;
    void networkQuality(platform::RtcEngine&, std::uint64_t uid, int txQuality, int rxQuality) override;
    void lastmileQuality(platform::RtcEngine&, int quality) override;
    void deviceStateChanged(platform::RtcEngine&, const std::string& deviceId, platform::RtcDeviceType, int state) override;
    void receiveStreamMessage(platform::RtcEngine&, std::uint64_t uid, int streamId, const std::string& data) override;
    void didOccurError(platform::RtcEngine&, int errorCode) override;

private:
    friend class ProcessWide<AgoraManager>;
    AgoraManager() = default;

    // Makes the engine when none is held, as device queries need one.
    void ensureEngine();
    void enumerateDevices(platform::RtcDeviceType type, DeviceList AgoraManager::*list,
        std::optional<AgoraRtcDeviceInfo> AgoraManager::*current, DeviceListCallback callback);
    std::optional<AgoraRtcDeviceInfo> currentDevice(platform::RtcDeviceType type);
    int mirrorLocalVideo(platform::RtcVideoMirrorMode mode);
    // Logs the messaging service in unless this start did already.
    void logInMessagingOnce(const std::string& why);
    // A media join failed: the messaging service goes on without it, and
    // the user is told (not again within kMediaFailureReminder seconds).
    void mediaFailed(const std::string& why);
    // The media is in the channel (again): failures are news once more.
    void mediaJoined();

    Text m_channelKey;
    Text m_channelName;
    std::int64_t m_uId { 0 };
    Text m_signalingKey;
    Text m_app_ID;
    std::shared_ptr<platform::RtcEngine> m_agoraKit;
    Canvas m_localCanvas;
    std::weak_ptr<platform::View> m_localViewSteam;
    std::map<std::string, Canvas> m_dicCanvas;
    bool m_mirrorMode { true };
    Text m_logFileName;
    std::vector<int> m_lastMileQulitySamples;
    std::int64_t m_videoChannelProfile { 0 };

    std::optional<AgoraRtcDeviceInfo> m_currentAudioRecordingInfo { AgoraRtcDeviceInfo {} };
    std::optional<AgoraRtcDeviceInfo> m_currentAudioPlayoutInfo { AgoraRtcDeviceInfo {} };
    std::optional<AgoraRtcDeviceInfo> m_currentVideoCaptureInfo { AgoraRtcDeviceInfo {} };
    std::optional<AgoraRtcDeviceInfo> m_currentVideoMirrorInfo { AgoraRtcDeviceInfo {} };
    DeviceList m_audioRecordingDivices;
    DeviceList m_audioPlayoutDivices;
    DeviceList m_videoCaptureDivices;
    DeviceList m_videoRenderDivices;
    // The number of the latest device query of each kind, by device type.
    std::array<std::uint64_t, 4> m_deviceQueryGeneration {};

    UidCallback m_blockDidLocalJoinedOfUid;
    UidCallback m_blockDidJoinedOfUid;
    UidCallback m_blockDidOfflineOfUid;
    std::function<void(std::uint64_t, const std::string&)> m_blockDidRejoinChannel;
    std::function<void(platform::Size)> m_blockFirstLocalVideoDecodedOfUid;
    std::function<void(std::uint64_t, platform::Size)> m_blockFirstRemoteVideoDecodedOfUid;
    std::function<void(std::uint64_t, bool)> m_blockDidRemoteUserVideoMuted;
    std::function<void(bool, const std::string&)> m_blockDidRemoteMicrophoneEnabled;
    std::function<void(std::uint64_t, int, int)> m_blockNetworkQuality;
    FlagCallback m_blockDidMicrophoneEnabled;
    std::function<void(bool, std::uint64_t)> m_blockDidLocalVideoEnabled;
    std::function<void(std::uint64_t, platform::Size)> m_blockDidRemoteVideoSizeChange;
    std::function<void(std::uint64_t, int)> m_blockDidRemoteVideoStateChangedOfUid;
    // Handed over at room start and kept; the engine's volume reports are not forwarded.
    std::function<void(std::int64_t)> m_blockAudioVolume;
    FlagCallback m_blockQuitLiveVideoEvent;
    QualityCallback m_blockSupportLesson;
    QualityCallback m_blockNoSupportLesson;
    QualityCallback m_blockUnknownStatus;

    // The messaging log-in of the current start has been made.
    bool m_messagingLoggedIn { false };
    std::shared_ptr<platform::Timer> m_messagingWait;
    // When the user was last told that the media is not connected, while
    // it is not (Unix nanoseconds of the run loop's clock).
    std::optional<std::int64_t> m_mediaFailureShownAt;
};
