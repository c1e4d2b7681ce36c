#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "rooms/classroom/CRViewDelegate.h"
#include "rooms/classroom/YBControlBarDelegate.h"
#include "rooms/common/LessonClock.h"
#include "rooms/common/LocalShare.h"
#include "rooms/common/NewcomerReplies.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/WhiteboardSession.h"
#include "services/realtime/RtmMsgData.h"
#include "shell/widgets/ZRSliderView.h"
#include "whiteboard/tools/BrushColorWindowDelegate.h"
#include "whiteboard/tools/BrushSizeWindowDelegate.h"
#include "whiteboard/tools/WhiteBoardWindowDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AgoraManager;
class AgoraRtmManager;
class CROperationManager;
class CRShareListWindow;
class CRUserVideoStream;
class CRView;
class Canvas;
class YBControlBar;
class QVSecretKeyManager;
class RoomDeviceMenus;
class ZRShareScreenWindow;

// The heart of a running classroom lesson: it reads who the local user is
// and when the lesson runs, builds the video area with one tile per
// participant, starts the media service, keeps the online list from the
// media events and reports presence, runs the class clock and leaves the
// room by the finish button, the close button or the clock. It answers the
// control bar (microphone, camera, device menus, volume, layout, all remote
// video, the teacher's mute-all), exchanges the room messages, shares the
// screen with a whiteboard over it and follows the others' shares. One
// controller serves every lesson of its window: each lesson runs the load
// step again.
class CRViewController : public platform::ViewController,
                         public CRViewDelegate,
                         public YBControlBarDelegate,
                         public ZRSliderViewDelegate,
                         public WhiteBoardWindowDelegate,
                         public BrushSizeWindowDelegate,
                         public BrushColorWindowDelegate {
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
    // The same login holds the lesson elsewhere now: the lesson is left.
    void lessonOpenedElsewhere(const platform::Notification&);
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

    // === Control-bar actions: microphone, camera, device menus, volume,
    // layout, all remote video
    void muteEvent(ZRBaseButton& button) override;
    void localVideoSwitchEvent(ZRBaseButton& button) override;
    void videoSelectorEvent(ZRBaseButton& button) override;
    void micSelectorEvent(ZRBaseButton& button) override;
    void localVolumeEvent(ZRBaseButton& button) override;
    void localLayoutEvent(ZRBaseButton& button) override;
    void shutRemoteVideoEvent(ZRBaseButton& button) override;
    void changeVolumeValue(double value);
    platform::Point getSliderViewAtLocationPoint(const platform::View* button) const;
    void updateLocalMuteBtnAndMicBtnStatus(bool enable);
    void switchUserVideoLecturer(const std::string& userID);
    void zrLocalVideoMute(const platform::Notification&);
    void zrLocalVideoNoMute(const platform::Notification&);
    void zrRemoteVideoMute(const platform::Notification&);
    void zrRemoteVideoNoMute(const platform::Notification&);
    void mouseClickDouble(const platform::Notification& notification);

    // === Mute-all and room messages
    void allMuteEvent(ZRBaseButton& button) override;
    void allUnmuteBtn(ZRBaseButton& button) override;
    void audioMuteAll(const platform::Notification& notification);
    void audioUnMuteAll(const platform::Notification& notification);
    void clickSingleRemoteMute(const platform::Notification& notification);
    void userOnlineHX(const platform::Notification& notification);
    // What a newcomer is told: the running share and the running mute-all.
    void answerNewcomer(const Text& newcomer);
    const NewcomerReplies& newcomerReplies() const { return m_newcomerReplies; }
    void userBigStatusUpdate(const platform::Notification&) { }
    // The room message `action` from the local user to `activeGroup`.
    RtmMsgData roomMessage(const std::string& action, const Text& activeGroup) const;
    void sendRoomMessage(const std::string& action, const Text& activeGroup);
    // Whether the local user's share runs, by the room's own record.
    bool localUserShares() const;
    // The room's own record of who shares now: the remote sharer it shows, or
    // the local user while his share runs; nobody otherwise.
    Text sharerRecord() const;

    // === Screen sharing
    void shareScreenEvent(ZRBaseButton& button) override;
    void beginShareScreen(const RtmMsgData& message);
    void performShareScreenEvent(const RtmMsgData& message);
    // False when the capture would not stop: the share runs on.
    bool endShareScreen(const RtmMsgData& message);
    void performShareEvent(const RtmMsgData& message) { beginShareScreen(message); }
    void remoteUserStartShareScreen(const platform::Notification& notification);
    void receiveMsgBeginShareScreen();
    void remoteUserStopShareScreen(const platform::Notification& notification);
    // Whether a share start waits for the camera.
    bool shareStartPending() const { return m_pendingShareStart.isWaiting(); }

    // === The whiteboard over the shared screen
    void baiBanEvent(ZRBaseButton& button) override;
    void cleanWhiteBoardSubView();
    void startBrush(const platform::Notification& notification);
    void mouseClick(ZRBaseButton& button) override;
    void brushClick(ZRBaseButton& button) override;
    void formatClick(ZRBaseButton& button) override;
    void laserPenClick(ZRBaseButton& button) override;
    void eraseClick(ZRBaseButton& button) override;
    void updateBrushSize(double size) override;
    void changeSizeBrush(double size);
    void updateBrushColor(std::int64_t index) override;
    const std::shared_ptr<Canvas>& baiBanCanvas() const { return m_whiteboard.canvas(); }
    const WhiteboardSession& whiteboard() const { return m_whiteboard; }

    // === State
    const Text& userID() const { return m_userID; }
    // The video area, made on first use; released when the lesson is left.
    std::shared_ptr<CRView> videoView();
    const std::shared_ptr<CRView>& existingVideoView() const { return m_videoView; }
    std::int64_t totalTime() const { return m_lessonClock.times().totalTime; }
    std::int64_t warningTime() const { return m_lessonClock.times().warningTime; }
    std::int64_t delayTime() const { return m_lessonClock.times().delayTime; }
    std::int64_t alreadyTime() const { return m_lessonClock.alreadyTime(); }
    bool hasClock() const { return m_lessonClock.exists(); }
    bool remoteMuteMsgStatus() const { return m_remoteMuteMsgStatus; }
    void setRemoteMuteMsgStatus(bool held) { m_remoteMuteMsgStatus = held; }
    const RoomLeaving& leaving() const { return m_leaving; }
    // Whether the system-volume listener is installed.
    bool listensToSystemVolume() const { return m_volumeListener != 0; }
    // The share overlay and the sharer's participant column, made on first use.
    std::shared_ptr<ZRShareScreenWindow> shareScreenWindow();
    std::shared_ptr<CRShareListWindow> listWindow();
    const std::shared_ptr<ZRShareScreenWindow>& existingShareScreenWindow() const { return m_shareScreenWindow; }
    const std::shared_ptr<CRShareListWindow>& existingListWindow() const { return m_listWindow; }
    // The two device menus with their lists; kept from lesson to lesson.
    const std::shared_ptr<RoomDeviceMenus>& deviceMenus() const { return m_deviceMenus; }
    // The volume panel, made by the volume button; none before.
    const std::shared_ptr<ZRSliderView>& volumeSlider() const { return m_volumeSlider; }

    // The device-menu texts.
    const std::string& micphoneTitle() const;
    const std::string& recordingTitle() const;
    const std::string& captureTitle() const;
    const std::string& mirrorTitle() const;
    const std::string& enableMirrorTitle() const;
    const std::string& disableMirrorTitle() const;

private:
    std::weak_ptr<CRViewController> weakSelf();
    void onClockStep(const ClassClock::Step& step);
    void finishLeaving();
    void removeVolumeListener();
    void hideVolumeSlider();
    // The volume slider hidden and the bar free to hide again.
    void closePopView();
    std::shared_ptr<CRUserVideoStream> ownTile() const;
    std::shared_ptr<YBControlBar> bar() const;
    // The whiteboard tool `tool` chosen, showing `cursor` over the overlay.
    void chooseTool(WhiteboardSession::Tool tool, std::int64_t cursor);
    void setOverlayCursor(std::int64_t cursor, bool apply);
    // A share that did not come about, or that ended: nothing of it stays.
    void undoSharePreparations();
    LocalShareLook shareLook();
    void detachShareWindows();
    // Whether the stored mute-all sender may command the room; when not, the
    // stored sender goes back to the last obeyed one.
    bool acceptMuteAllFromStoredSender();
    std::shared_ptr<platform::View> tileViewFor(const std::string& userID) const;

    Text m_userID;
    std::shared_ptr<AgoraManager> m_agoraManager;
    std::shared_ptr<CROperationManager> m_voManager;
    std::shared_ptr<QVSecretKeyManager> m_skManager;
    std::shared_ptr<AgoraRtmManager> m_rtmManager;
    LessonClock m_lessonClock;
    RoomLeaving m_leaving;
    std::shared_ptr<CRView> m_videoView;
    std::shared_ptr<ZRSliderView> m_volumeSlider;
    std::shared_ptr<ZRShareScreenWindow> m_shareScreenWindow;
    std::shared_ptr<CRShareListWindow> m_listWindow;
    std::shared_ptr<RoomDeviceMenus> m_deviceMenus;
    WhiteboardSession m_whiteboard;
    // The share start that waits for the camera; cancelled by a stop or by leaving.
    PendingShareStart m_pendingShareStart;
    // Answers to newcomers, bounded so that nobody's announcements use up
    // the local user's own sending.
    NewcomerReplies m_newcomerReplies;
    // The remote user whose share this room shows; none while it shows none.
    Text m_remoteSharerID;
    // The sender of the last mute-all or unmute-all the room obeyed or sent.
    Text m_muteAllSender;
    bool m_remoteMuteMsgStatus { false };
    // The system-volume listener of the lesson on screen; 0 when none.
    std::uint64_t m_volumeListener { 0 };
};
