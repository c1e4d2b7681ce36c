#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/classroom/YBControlBarDelegate.h"
#include "rooms/common/ClassClock.h"
#include "rooms/common/RoomLeaving.h"
#include "services/util/AgoraRtcDeviceInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AgoraManager;
class AgoraRtmManager;
class CROperationManager;
class CRShareListWindow;
class CRView;
class QVSecretKeyManager;
class ZRShareScreenWindow;
class ZRSliderView;

// The heart of a running classroom lesson: it reads who the local user is
// and when the lesson runs, builds the video area with one tile per
// participant, starts the media service, keeps the online list from the
// media events and reports presence, runs the class clock and leaves the
// room by the finish button, the close button or the clock. One controller
// serves every lesson of its window: each lesson runs the load step again.
class CRViewController : public platform::ViewController, public CRViewDelegate, public YBControlBarDelegate {
public:
    using Text = std::optional<std::string>;

    // === Load and start
    void viewDidLoad() override;
    // One clock step at once, so the clock shows a value before its first tick.
    void viewWillAppear() override;
    void viewDidLayout() override;
    void viewDidDisappear() override;
    void configTextInformation();
    void configClassInfo();
    void addNotificationForViewController();
    void removeNotificationAll();
    void configUI();
    void configCanvas();
    void initLocalUserVideoView() { }
    void joinVideoChannelByAgora();
    // The window's close button asks the finish confirmation instead of closing.
    void overLoadingCloseApplication();
    void closeApplication();

    // The 13 room notifications observed while a lesson runs.
    static const std::vector<std::string>& observedNotificationNames();

    // === Video area (CRViewDelegate)
    void clickBigView() override;
    void hiddenControlBar() override;
    // The current layout again, after a resize or a layout switch.
    void modifyLecturerLocalLayout();
    void modifyShowAllLocalLayout();

    // === Class clock
    // The clock, made and started on first use.
    ClassClock& timer();
    void computTime();
    void invalidate();

    // === Leaving
    void finishClassEvent(ZRBaseButton& button) override;
    void quickClassVideo();
    void endClass();
    void cleanVideoWindowInfo();
    // The whiteboard's canvas and tool windows away.
    void cleanWhiteBoard();

    // === Media events, online list and presence
    void videoCallback();
    void setupMakeCheckNetworkQuality();
    void onlineUserSorting(const std::string& userID, bool join);
    static void agoraUserStatusLog(const Text& meetingID, const Text& targetUID, const Text& uploadUID, std::int64_t action);
    // One quality from the two directions: the worse one, 0 (unknown) when
    // either is unknown.
    static int combinedNetworkQuality(int txQuality, int rxQuality);
    void didLocalJoined(std::uint64_t uid);
    void didRejoinChannel(std::uint64_t uid, const std::string& channel);
    void firstLocalVideoFrame(platform::Size size);
    void firstRemoteVideoDecoded(std::uint64_t uid, platform::Size size);
    void didJoinedOfUid(std::uint64_t uid);
    void didOfflineOfUid(std::uint64_t uid);
    void didRemoteUserVideoMuted(std::uint64_t uid, bool muted);
    void didRemoteMicrophoneEnabled(bool muted, const std::string& uid);
    void networkQuality(std::uint64_t uid, int txQuality, int rxQuality);

    // === Room notifications (handlers)
    void zrLocalVideoMute(const platform::Notification&) { }
    void zrLocalVideoNoMute(const platform::Notification&) { }
    void zrRemoteVideoMute(const platform::Notification&) { }
    void zrRemoteVideoNoMute(const platform::Notification&) { }
    void remoteUserStartShareScreen(const platform::Notification&) { }
    void remoteUserStopShareScreen(const platform::Notification&) { }
    void audioMuteAll(const platform::Notification&) { }
    void audioUnMuteAll(const platform::Notification&) { }
    void startBrush(const platform::Notification&) { }
    void mouseClickDouble(const platform::Notification&) { }
    void clickSingleRemoteMute(const platform::Notification&) { }
    void userOnlineHX(const platform::Notification&) { }
    void userBigStatusUpdate(const platform::Notification&) { }

    // === State
    const Text& userID() const { return m_userID; }
    // The video area, made on first use; released when the lesson is left.
    std::shared_ptr<CRView> videoView();
    const std::shared_ptr<CRView>& existingVideoView() const { return m_videoView; }
    std::int64_t totalTime() const { return m_times.totalTime; }
    std::int64_t warningTime() const { return m_times.warningTime; }
    std::int64_t delayTime() const { return m_times.delayTime; }
    std::int64_t alreadyTime() const { return m_clock ? m_clock->alreadyTime() : m_times.alreadyTime; }
    bool hasClock() const { return m_clock != nullptr; }
    bool remoteMuteMsgStatus() const { return m_remoteMuteMsgStatus; }
    void setRemoteMuteMsgStatus(bool held) { m_remoteMuteMsgStatus = held; }
    const RoomLeaving& leaving() const { return m_leaving; }
    // Whether the system-volume listener is installed.
    bool listensToSystemVolume() const { return m_volumeListener != 0; }
    // The share overlay and the sharer's participant column, made on first use.
    std::shared_ptr<ZRShareScreenWindow> shareScreenWindow();
    std::shared_ptr<CRShareListWindow> listWindow();
    // The volume panel, made by the volume button; none before.
    const std::shared_ptr<ZRSliderView>& volumeSlider() const { return m_volumeSlider; }

    // The device-menu texts.
    const std::string& micphoneTitle() const { return m_micphoneTitle; }
    const std::string& recordingTitle() const { return m_recordingTitle; }
    const std::string& captureTitle() const { return m_captureTitle; }
    const std::string& mirrorTitle() const { return m_mirrorTitle; }
    const std::string& enableMirrorTitle() const { return m_enableMirrorTitle; }
    const std::string& disableMirrorTitle() const { return m_disableMirrorTitle; }

private:
    std::weak_ptr<CRViewController> weakSelf();
    void onClockStep(const ClassClock::Step& step);
    void finishLeaving();
    void removeVolumeListener();
    void hideVolumeSlider();
    bool localUserShares() const;
    std::shared_ptr<platform::View> tileViewFor(const std::string& userID) const;

    Text m_userID;
    std::shared_ptr<AgoraManager> m_agoraManager;
    std::shared_ptr<CROperationManager> m_voManager;
    std::shared_ptr<QVSecretKeyManager> m_skManager;
    std::shared_ptr<AgoraRtmManager> m_rtmManager;
    ClassClock::LessonTimes m_times;
    std::unique_ptr<ClassClock> m_clock;
    RoomLeaving m_leaving;
    std::shared_ptr<CRView> m_videoView;
    std::shared_ptr<ZRSliderView> m_volumeSlider;
    std::shared_ptr<ZRShareScreenWindow> m_shareScreenWindow;
    std::shared_ptr<CRShareListWindow> m_listWindow;
    std::string m_micphoneTitle;
    std::string m_recordingTitle;
    std::string m_captureTitle;
    std::string m_mirrorTitle;
    std::string m_enableMirrorTitle;
    std::string m_disableMirrorTitle;
    std::vector<AgoraRtcDeviceInfo> m_audioPlayoutDevices;
    std::vector<AgoraRtcDeviceInfo> m_audioRecordingDevices;
    std::vector<AgoraRtcDeviceInfo> m_audioDevices;
    std::vector<AgoraRtcDeviceInfo> m_videoCaptureDevices;
    std::vector<AgoraRtcDeviceInfo> m_videoMirrorModes;
    std::vector<AgoraRtcDeviceInfo> m_videoDevices;
    bool m_playoutDevFinish { false };
    bool m_recordingDevFinish { false };
    bool m_remoteMuteMsgStatus { false };
    // The system-volume listener of the lesson on screen; 0 when none.
    std::uint64_t m_volumeListener { 0 };
};
