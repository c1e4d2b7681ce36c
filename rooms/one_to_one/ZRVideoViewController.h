#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "rooms/common/LessonClock.h"
#include "rooms/common/LocalShare.h"
#include "rooms/common/NewcomerReplies.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "rooms/common/RoomLeaving.h"
#include "rooms/common/WhiteboardSession.h"
#include "rooms/one_to_one/ZRChildWindowDelegate.h"
#include "rooms/one_to_one/ZRControlBarDelegate.h"
#include "rooms/one_to_one/ZRVideoViewDelegate.h"
#include "services/realtime/HXCMDMsgModel.h"
#include "shell/widgets/ZRSliderView.h"
#include "whiteboard/tools/BrushColorWindowDelegate.h"
#include "whiteboard/tools/BrushSizeWindowDelegate.h"
#include "whiteboard/tools/WhiteBoardWindowDelegate.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class Window;
}
class AgoraManager;
class HXWebIMManager;
class QVSecretKeyManager;
class ZRChildWindow;
class ZRControlBar;
class ZRShareScreenWindow;
class ZRVideoCanvas;
class ZRVideoOperationManager;
class ZRVideoView;

// The one-to-one room: one teacher, one student and at most one assistant.
// One participant is big in the room window and the others float in up to
// two child windows, or all of them lie side by side in the window (the
// split layout). It joins the lesson's media channel, signals share starts
// and stops through the web-messaging group, runs the class clock, and lets
// a participant share the first screen and draw on it. Reused for every
// lesson of its window: each load starts from scratch.
//
// The sharer is the participant whose "startShareScreen" the room accepted
// (or the local user while sharing), kept by the room itself: later
// commands of other participants ("userOnline" of a late joiner) do not
// change it, and only the sharer, the teacher or the assistant can stop the
// shown share.
class ZRVideoViewController : public platform::ViewController,
                              public ZRSliderViewDelegate,
                              public ZRChildWindowDelegate,
                              public ZRVideoViewDelegate,
                              public ZRControlBarDelegate,
                              public WhiteBoardWindowDelegate,
                              public BrushColorWindowDelegate,
                              public BrushSizeWindowDelegate {
public:
    // Identity codes.
    static constexpr std::int64_t kStudent = 0;
    static constexpr std::int64_t kTeacher = 1;
    static constexpr std::int64_t kAssistant = 3;
    // classStatusType
    static constexpr std::int64_t kNormalStatus = 1;
    static constexpr std::int64_t kSharingStatus = 2;
    // windowDisplayLayout
    static constexpr std::int64_t kBigLayout = 1;
    static constexpr std::int64_t kSplitLayout = 2;
    static constexpr platform::Size kChildWindowSize { 220, 165 };
    // Below the room window's top edge, where child windows start.
    static constexpr double kChildWindowTopGap = 22;
    static constexpr platform::Size kVolumePanelSize { 40, 190 };

    ZRVideoViewController() = default;
    ~ZRVideoViewController() override;

    // === View life
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidAppear() override;
    void viewDidLayout() override;
    void viewDidDisappear() override;

    // === Load steps
    void configTextInformation();
    void configClassInfo();
    void configCanvas();
    void addNotificationForViewController();
    void configUI();
    void joinVideoChannelByAgora();
    void videoCallback();
    void setupMakeCheckNetworkQuality();
    // The network quality shown for a report of the two directions.
    static int shownNetworkQuality(int txQuality, int rxQuality);

    // === Class clock
    // Makes and starts the clock once.
    ClassClock& timer();
    void computTime();
    void invalidate();

    // === Presence
    void agoraUserStatusLog(const std::optional<std::string>& meetingId, const std::string& targetUID,
        const std::string& uploadUID, std::int64_t action);

    // === Leaving
    void finishClassEvent(ZRBaseButton& button) override;
    void quickClassVideo();
    void endClass();
    void cleanVideoWindowInfo();
    // The same login holds the lesson elsewhere now: the lesson is left.
    void lessonOpenedElsewhere(const platform::Notification&);
    void overLoadingCloseApplication();
    // The window's close button: the same question as the finish button.
    void closeApplication();
    void windowDidResignMainNotification(const platform::Notification&);

    // === Layouts
    void updateCanvasDisplayForWindow(const std::string& userID, bool online);
    void updateCanvasDisplayOnWindow(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void userCountDisplayVideo(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void onlineUserOnlyOne();
    void onlineUserHaveTwo();
    void onlineUserHaveThree();
    void updateCanvasDisplayByUserOffline(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void ownerShareScreenRemoterUserJoined();
    void remoteUserShareScreenOtherUserJoined();
    void calculatedSisplayRangeForChildWindow(ZRChildWindow& window, bool display);
    void resetDefaultPointForChildWindwo();
    void updateLayoutChildWindowForVideo();
    void clickZRChildWindow(const std::shared_ptr<ZRChildWindow>& window, const std::shared_ptr<ZRVideoCanvas>& canvas) override;
    void clickBigView() override;
    void localLayoutEvent(ZRBaseButton& button) override;
    void changeAllLayoutLocalToMedium();
    void updateViewCanvasLevelByLayout(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void updateCanvasLayout(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void restoreLayoutAllVideo();

    // === Audio, video and devices
    void muteEvent(ZRBaseButton& button) override;
    void localVideoSwitchEvent(ZRBaseButton& button) override;
    void micSelectorEvent(ZRBaseButton& button) override;
    void videoSelectorEvent(ZRBaseButton& button) override;
    void shutRemoteVideoEvent(ZRBaseButton& button) override;
    void localVolumeEvent(ZRBaseButton& button) override;
    void zrLocalVideoMute(const platform::Notification&);
    void zrLocalVideoNoMute(const platform::Notification&);
    void zrRemoteVideoMute(const platform::Notification& notification);
    void zrRemoteVideoNoMute(const platform::Notification& notification);
    void modifyShutRemoteVideoButtonStatus(bool mute, const std::string& userId);
    void changeVolumeValue(double);
    platform::Point getSliderViewAtLocationPoint(const ZRBaseButton& button);
    platform::Point getMenuAtLocationPoint(const ZRBaseButton& button, const MenuView& menu);
    // Where the device menu behind `arrow` pops up, and the arrow enabled once it lists devices.
    RoomDeviceMenus::Anchor menuAnchor(const std::shared_ptr<ZRBaseButton>& arrow, void (ZRControlBar::*enable)(bool));

    // === Screen sharing
    void shareScreenEvent(ZRBaseButton& button) override;
    void beginShareScreen(const HXCMDMsgModel& message);
    void performShareScreenEvent(const HXCMDMsgModel& message);
    void activeChangeCanvasWindowAtPointForShareScreen();
    void updateChildWindowToRightTop();
    void enableDragBar(bool flag);
    void endShareScreen(const HXCMDMsgModel& message);
    void restoreCanvasDisplayOnWindow();
    void remoteUserStartShareScreen(const platform::Notification*);
    void remoteUserStopShareScreen(const platform::Notification*);
    void receiveMsgBeginShareScreen();
    void recevieShareMsgInMediumStatus(const std::shared_ptr<ZRVideoCanvas>& sharerCanvas);
    void receiveShareMsgUpdateChildWindowToRightTop();

    // === Whiteboard
    void baiBanEvent(ZRBaseButton& button) override;
    void cleanWhiteBoard();
    void cleanWhiteBoardSubView();
    void startBrush(const platform::Notification&);
    void mouseClick(ZRBaseButton& button) override;
    void brushClick(ZRBaseButton& button) override;
    void formatClick(ZRBaseButton& button) override;
    void laserPenClick(ZRBaseButton& button) override;
    void eraseClick(ZRBaseButton& button) override;
    void updateBrushSize(double size) override;
    void updateBrushColor(std::int64_t index) override;

    // === State
    const std::string& userID() const { return m_userID; }
    std::int64_t userType() const { return m_userType; }
    // The participant whose share is running; empty without a share.
    const std::string& sharerID() const { return m_sharerID; }
    bool ownUserShares() const;
    const std::shared_ptr<ZRVideoView>& videoView();
    const std::shared_ptr<ZRChildWindow>& childWindowOne();
    const std::shared_ptr<ZRChildWindow>& childWindowTwo();
    const std::shared_ptr<ZRShareScreenWindow>& shareScreenWindow();
    const std::shared_ptr<ZRSliderView>& volumeSlider() const { return m_volumeSlider; }
    const std::map<std::string, std::shared_ptr<ZRVideoCanvas>>& videoCanvasDic() const { return m_videoCanvasDic; }
    std::shared_ptr<ZRVideoCanvas> canvasFor(const std::string& userID) const;
    const std::shared_ptr<ZRVideoCanvas>& tCanvas() const { return m_tCanvas; }
    const std::shared_ptr<ZRVideoCanvas>& sCanvas() const { return m_sCanvas; }
    const std::shared_ptr<ZRVideoCanvas>& aCanvas() const { return m_aCanvas; }
    const RoomDeviceMenus& deviceMenus() const { return *m_deviceMenus; }
    const WhiteboardSession& whiteboard() const { return m_whiteboard; }
    const ClassClock* classClock() const { return m_lessonClock.clock(); }
    const platform::Rect& childOneFrame() const { return m_childOneFrame; }
    const platform::Rect& childTwoFrame() const { return m_childTwoFrame; }

private:
    std::shared_ptr<platform::Window> roomWindow() const;
    std::shared_ptr<ZRVideoCanvas> bigCanvas();
    HXCMDMsgModel roomMessage(const char* action) const;
    void showClockStep(const ClassClock::Step& step);
    void observe(const char* name, void (ZRVideoViewController::*handler)(const platform::Notification&));
    void removeObservers();
    void placeInChildWindow(const std::shared_ptr<ZRChildWindow>& window, const std::shared_ptr<ZRVideoCanvas>& canvas,
        std::int64_t restoreMode);
    // Attaches `child` above the room window: it moves with the room
    // window, or keeps its own place while the room window is the strip.
    void attach(const std::shared_ptr<platform::Window>& child);
    // The tile windows on the room window attached again, as attach() does now.
    void reattachTiles();
    // The room window is the local share's strip: from the capture's start
    // to its stop (the share's sharer is the local user).
    bool stripStands() const { return !m_userID.empty() && m_sharerID == m_userID; }
    void detach(const std::shared_ptr<platform::Window>& child);
    void recordTilesForShare();
    // The identity of a participant of the user table; -1 for another id.
    std::int64_t identityOf(const std::string& userID) const;
    // The room's sharer goes back into the account when a refused command overwrote it there.
    void keepSharerInAccount() const;
    void hideVolumeSlider();
    // A capture that did not start: the share button and the camera go back.
    void undoFailedShareStart();
    LocalShareLook shareLook();
    void addVolumeListener();
    void removeVolumeListener();

    std::shared_ptr<AgoraManager> m_agoraManager;
    std::shared_ptr<ZRVideoOperationManager> m_voManager;
    std::shared_ptr<QVSecretKeyManager> m_skManager;
    std::shared_ptr<HXWebIMManager> m_hxWebIMManager;
    std::string m_userID;
    std::int64_t m_userType { 0 };
    std::string m_sharerID;

    std::shared_ptr<ZRVideoView> m_videoView;
    std::shared_ptr<ZRVideoCanvas> m_tCanvas;
    std::shared_ptr<ZRVideoCanvas> m_sCanvas;
    std::shared_ptr<ZRVideoCanvas> m_aCanvas;
    std::map<std::string, std::shared_ptr<ZRVideoCanvas>> m_videoCanvasDic;
    std::shared_ptr<ZRChildWindow> m_childWindowOne;
    std::shared_ptr<ZRChildWindow> m_childWindowTwo;
    platform::Rect m_childOneFrame;
    platform::Rect m_childTwoFrame;
    std::shared_ptr<ZRSliderView> m_volumeSlider;
    std::shared_ptr<RoomDeviceMenus> m_deviceMenus { std::make_shared<RoomDeviceMenus>() };

    LessonClock m_lessonClock;
    RoomLeaving m_leaving;
    // Answers to participants joining, bounded so that nobody's rejoining
    // uses up the local user's own sending.
    NewcomerReplies m_newcomerReplies;

    std::shared_ptr<ZRShareScreenWindow> m_shareScreenWindow;
    std::shared_ptr<ZRVideoCanvas> m_recordBigCanvas;
    std::shared_ptr<ZRVideoCanvas> m_recordSOneCanvas;
    std::shared_ptr<ZRVideoCanvas> m_recordSTwoCanvas;
    WhiteboardSession m_whiteboard;
    // A share start waiting for the camera; dropped when the room is left first.
    PendingShareStart m_shareStartDelay;

    std::uint64_t m_volumeListener { 0 };
    bool m_observing { false };
};
