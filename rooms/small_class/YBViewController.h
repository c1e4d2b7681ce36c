#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "rooms/classroom/YBControlBarDelegate.h"
#include "rooms/common/LessonClock.h"
#include "rooms/common/LocalShare.h"
#include "rooms/common/NewcomerReplies.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/WhiteboardSession.h"
#include "rooms/common/YBUserAreaViewDelegate.h"
#include "rooms/common/YBVideoViewDelegate.h"
#include "services/realtime/HXCMDMsgModel.h"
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
class BrushColorWindow;
class BrushSizeWindow;
class Canvas;
class HXWebIMManager;
class QVSecretKeyManager;
class RoomDeviceMenus;
class WhiteBoardWindow;
class YBShareLIstWindow;
class YBUserVideoStream;
class YBVideoView;
class ZRShareScreenWindow;
class ZRVideoOperationManager;
struct FourThreeGrid;

// The small-class lesson: the teacher, an optional assistant and a group of
// students, each in a tile, one of them large. It reads the lesson times and
// who the local user is, starts the media service, follows who comes and
// goes, keeps the tiles in the lecturer layout (a paged strip over the big
// view) or the show-all grid, answers the control bar (microphone, camera,
// device menus, volume, all remote video, the teacher's mute-all, screen
// sharing with a whiteboard over it, finishing), signals through the web
// instant-messaging page, runs the class clock and leaves the room by the
// finish button, the close button or the clock. One controller serves every
// lesson of its window: each lesson runs the load step again.
class YBViewController : public platform::ViewController,
                         public YBVideoViewDelegate,
                         public YBUserAreaViewDelegate,
                         public ZRSliderViewDelegate,
                         public YBControlBarDelegate,
                         public WhiteBoardWindowDelegate,
                         public BrushSizeWindowDelegate,
                         public BrushColorWindowDelegate {
public:
    using Text = std::optional<std::string>;

    YBViewController();
    ~YBViewController() override;

    // The room notifications observed while a lesson runs, in order.
    static const std::vector<std::string>& observedNotificationNames();

    // === Life (lifecycle)
    void viewDidLoad() override;
    // One clock step at once.
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidLayout() override;
    void viewDidDisappear() override;
    void configTextInformation();
    void configClassInfo();
    void configCanvas() { }
    void addNotificationForViewController();
    void removeNotificationAll();
    void configUI();
    void initLocalUserVideoView();
    void joinVideoChannelByAgora();
    void videoCallback();
    void setupMakeCheckNetworkQuality();
    // The window's close button asks to finish instead of closing.
    void overLoadingCloseApplication();
    void closeApplication();
    static void agoraUserStatusLog(const Text& meetingID, const Text& targetUID, const Text& uploadUID, std::int64_t action);

    // === Class clock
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

    // === Media events
    void firstLocalVideoFrame(platform::Size size);
    void didJoinedOfUid(std::uint64_t uid);
    void didOfflineOfUid(std::uint64_t uid);
    void didRemoteUserVideoMuted(std::uint64_t uid, bool muted);
    void didRemoteMicrophoneEnabled(bool muted, const std::string& uid);
    void networkQuality(std::uint64_t uid, int txQuality, int rxQuality);
    // Both directions' qualities as one: equal ones as they are, 0 when either
    // is unknown, else the worse.
    static int combinedNetworkQuality(int txQuality, int rxQuality);

    // === Participants, big view and layouts
    void createUserTopAreaVideoSteam(const std::string& userID);
    void userLeaveClass(const std::string& userID);
    void updateUserBigAreaCanvas(const std::string& userID, bool isJoin);
    void switchUserVideoSize(const std::string& userID);
    void layoutTeacherOrOwnerBigArea();
    void lecturerModeLayout();
    void modifyLecturerLocalLayout();
    void modifyShowAllLocalLayout();
    void localLayoutEvent(ZRBaseButton& button) override;
    void turnPageUserVideoStreamShutup(const platform::Notification& notification);
    void mouseClickDouble(const platform::Notification& notification);
    void userOnlineHX(const platform::Notification& notification);
    // What a newcomer is told: the running share and the running mute-all.
    void answerNewcomer(const std::string& newcomer);
    const NewcomerReplies& newcomerReplies() const { return m_newcomerReplies; }
    void userBigStatusUpdate(const platform::Notification* notification);
    void clickLeftButton(platform::Object& button) override;
    void clickRightButton(platform::Object& button) override;

    // === Audio, video, devices and room messages
    void muteEvent(ZRBaseButton& button) override;
    void updateLocalMuteBtnAndMicBtnStatus(bool enable);
    void audioMuteAll(const platform::Notification* notification);
    void audioUnMuteAll(const platform::Notification* notification);
    void allMuteEvent(ZRBaseButton& button) override;
    void allUnmuteBtn(ZRBaseButton& button) override;
    void clickSingleRemoteMute(const platform::Notification& notification);
    void localVideoSwitchEvent(ZRBaseButton& button) override;
    void zrLocalVideoMute(const platform::Notification& notification);
    void zrLocalVideoNoMute(const platform::Notification& notification);
    void zrRemoteVideoMute(const platform::Notification& notification);
    void zrRemoteVideoNoMute(const platform::Notification& notification);
    void shutRemoteVideoEvent(ZRBaseButton& button) override;
    void videoSelectorEvent(ZRBaseButton& button) override;
    void micSelectorEvent(ZRBaseButton& button) override;
    void localVolumeEvent(ZRBaseButton& button) override;
    void changeVolumeValue(double value);
    platform::Point getSliderViewAtLocationPoint(const platform::View& button) const;
    void clickBigView() override;
    void hiddenControlBar() override;

    // === Screen sharing and the whiteboard
    void shareScreenEvent(ZRBaseButton& button) override;
    void beginShareScreen(const HXCMDMsgModel& command);
    void performShareScreenEvent(const HXCMDMsgModel& command);
    void endShareScreen(const HXCMDMsgModel& command);
    void remoteUserStartShareScreen(const platform::Notification* notification);
    void receiveMsgBeginShareScreen();
    void remoteUserStopShareScreen(const platform::Notification* notification);
    void baiBanEvent(ZRBaseButton& button) override;
    void cleanWhiteBoard();
    void cleanWhiteBoardSubView();
    void startBrush(const platform::Notification& notification);
    void mouseClick(ZRBaseButton& button) override;
    void brushClick(ZRBaseButton& button) override;
    void formatClick(ZRBaseButton& button) override;
    void laserPenClick(ZRBaseButton& button) override;
    void eraseClick(ZRBaseButton& button) override;
    void updateBrushSize(double size) override;
    void updateBrushColor(std::int64_t index) override;
    void changeSizeBrush(double size);

    // === State
    const Text& userID() const { return m_userID; }
    // The root view, made on first use; released when the lesson is left.
    std::shared_ptr<YBVideoView> videoView();
    const std::shared_ptr<YBVideoView>& existingVideoView() const { return m_videoView; }
    std::shared_ptr<ZRShareScreenWindow> shareScreenWindow();
    const std::shared_ptr<ZRShareScreenWindow>& existingShareScreenWindow() const { return m_shareScreenWindow; }
    std::shared_ptr<YBShareLIstWindow> listWindow();
    const std::shared_ptr<YBShareLIstWindow>& existingListWindow() const { return m_listWindow; }
    const std::shared_ptr<WhiteBoardWindow>& wbWindow() { return m_whiteboard.wbWindow(); }
    const std::shared_ptr<BrushSizeWindow>& brushSizeWindow() const { return m_whiteboard.brushSizeWindow(); }
    const std::shared_ptr<BrushColorWindow>& brushColorWindow() const { return m_whiteboard.brushColorWindow(); }
    const std::shared_ptr<Canvas>& baiBanCanvas() const { return m_whiteboard.canvas(); }
    const WhiteboardSession& whiteboard() const { return m_whiteboard; }
    const std::shared_ptr<ZRSliderView>& volumeSlider() const { return m_volumeSlider; }
    const std::shared_ptr<RoomDeviceMenus>& deviceMenus() const { return m_deviceMenus; }
    std::int64_t totalTime() const { return m_lessonClock.times().totalTime; }
    std::int64_t warningTime() const { return m_lessonClock.times().warningTime; }
    std::int64_t delayTime() const { return m_lessonClock.times().delayTime; }
    std::int64_t alreadyTime() const { return m_lessonClock.alreadyTime(); }
    bool hasClock() const { return m_lessonClock.exists(); }
    bool remoteMuteMsgStatus() const { return m_remoteMuteMsgStatus; }
    const RoomLeaving& leaving() const { return m_leaving; }
    bool listensToSystemVolume() const { return m_volumeListener != 0; }

private:
    std::weak_ptr<YBViewController> weakSelf();
    // The tile of `userID`, if the room has one.
    std::shared_ptr<YBUserVideoStream> tileFor(const std::string& userID) const;
    std::string nameOf(const std::string& userID) const;
    bool isOnline(const std::string& userID) const;
    bool isTeacher(const std::string& userID) const;
    std::string ownID() const { return m_userID.value_or(std::string()); }
    Text bigUserID() const;
    void setBigUserID(const std::string& userID);
    // The teacher when online, else the local user.
    std::string teacherOrOwnID() const;
    // The big view shows `userID` with its tile's video (the moves that
    // give a user the big view).
    void showInBigArea(const std::string& userID);
    void removeTile(const std::string& userID, bool withVideo);
    void eraseOnline(const std::string& userID);
    // The room command `action` to `activeGroup` from the local user.
    HXCMDMsgModel command(const std::string& action, const Text& activeGroup) const;
    void sendCommand(const std::string& action, const Text& activeGroup);
    void hideVolumeSlider();
    void closePopView();
    bool localUserShares() const;
    LocalShareLook shareLook();
    void onClockStep(const ClassClock::Step& step);
    void finishLeaving();
    void removeVolumeListener();
    void addVolumeListener();
    void layoutShowAllTile(YBUserVideoStream& tile, std::size_t index, const FourThreeGrid& grid);

    Text m_userID;
    std::shared_ptr<AgoraManager> m_agoraManager;
    std::shared_ptr<ZRVideoOperationManager> m_voManager;
    // The capture's start while it waits for the camera; stopping or leaving cancels it.
    PendingShareStart m_pendingShareStart;
    // Answers to newcomers, bounded so that nobody's announcements use up
    // the local user's own sending.
    NewcomerReplies m_newcomerReplies;
    std::shared_ptr<QVSecretKeyManager> m_skManager;
    std::shared_ptr<HXWebIMManager> m_hxWebIMManager;
    LessonClock m_lessonClock;
    RoomLeaving m_leaving;
    std::shared_ptr<YBVideoView> m_videoView;
    std::shared_ptr<ZRShareScreenWindow> m_shareScreenWindow;
    std::shared_ptr<YBShareLIstWindow> m_listWindow;
    WhiteboardSession m_whiteboard;
    std::shared_ptr<ZRSliderView> m_volumeSlider;
    std::shared_ptr<RoomDeviceMenus> m_deviceMenus;
    bool m_remoteMuteMsgStatus { false };
    // Who shares now, as the room accepted it (the local user during his own
    // share): a received command rewrites the stored sharer before the room
    // hears of it, and a refused one has it written back.
    Text m_sharerID;
    // The sender of the last mute-all or unmute-all the room obeyed or sent.
    Text m_muteAllSender;
    std::uint64_t m_volumeListener { 0 };
};
