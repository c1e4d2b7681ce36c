#pragma once

#include "platform/ui/View.h"
#include "rooms/classroom/YBControlBarDelegate.h"
#include "rooms/common/ControlBarTitles.h"

#include <cstdint>
#include <memory>
#include <vector>

class RoomOperationState;
class ShareCtrolView;
class ZRBaseButton;

// The bottom control bar of the classroom and the small-class room: the
// local user's microphone, camera and their device menus, the layout,
// volume and all-remote-videos buttons, the class clock and the finish
// button; a teacher also gets mute-all and unmute-all, an account allowed to
// share gets screen sharing and the whiteboard. Every press goes to the
// delegate; the room answers through the status operations. The bar
// re-arranges itself while the local user shares (a narrow strip), while
// someone else shares, and when a share ends.
class YBControlBar : public platform::View {
public:
    static constexpr double kHeight = 56;

    explicit YBControlBar(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "YBControlBar"; }
    bool isFlipped() const override { return true; }

    // Whether the account may share its screen; read once, at creation.
    bool isShareScreen() const { return m_isShareScreen; }
    std::shared_ptr<YBControlBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<YBControlBarDelegate> delegate) { m_delegate = std::move(delegate); }
    // The room state that tells whether the local user shares now (the
    // classroom's unless the hosting room gives its own).
    void setRoomState(std::shared_ptr<RoomOperationState> state) { m_roomState = std::move(state); }
    const ControlBarTitles& titles() const { return m_titles; }

    // === The parts, each made when first asked for.
    std::shared_ptr<ShareCtrolView> bottomView();
    std::shared_ptr<ZRBaseButton> localMicSelector();
    std::shared_ptr<ZRBaseButton> localVideoSelector();
    std::shared_ptr<ZRBaseButton> localVolumeBtn();
    std::shared_ptr<ZRBaseButton> finishClassBtn();
    std::shared_ptr<ZRBaseButton> localVideoSwitch();
    std::shared_ptr<ZRBaseButton> shutRemoteVideoBtn();
    std::shared_ptr<ZRBaseButton> localLayoutBtn();
    std::shared_ptr<ZRBaseButton> baibanBtn();
    std::shared_ptr<ZRBaseButton> allMuteBtn();
    std::shared_ptr<ZRBaseButton> allUnmuteBtn();
    std::shared_ptr<ZRBaseButton> buttonMute();
    std::shared_ptr<ZRBaseButton> shareScreenBtn();
    std::shared_ptr<ZRBaseButton> timeTipsButton();
    std::shared_ptr<platform::View> leftLineView();
    std::shared_ptr<platform::View> rightLineView();

    // === Presses
    void clickAllMuteBtn(ZRBaseButton& button);
    void clickAllUnmuteBtn(ZRBaseButton& button);
    // Reach the delegate only while the button's customEnable is on (off
    // during a teacher's mute-all).
    void clickMuteBtn(ZRBaseButton& button);
    void clickMicSelector(ZRBaseButton& button);
    void clickLocalVideoSwitchBtn(ZRBaseButton& button);
    void clickVideoSelector(ZRBaseButton& button);
    void clickshutRemoteVideo(ZRBaseButton& button);
    void clickLocalVolume(ZRBaseButton& button);
    void clickShareScreen(ZRBaseButton& button);
    void clickLocalLayout(ZRBaseButton& button);
    // While the local user shares, finishing means stopping the share: the
    // delegate hears a press of the share button instead.
    void clickFinishClass(ZRBaseButton& button);
    void clickBaiBanBtn(ZRBaseButton& button);
    void clickTimeTips(ZRBaseButton& button);

    // === States. The first six change nothing on a bar without that button.
    void updateLocalAudioMuteStatus(bool microphoneOn);
    void updateLocalVideoDisplayStatus(bool cameraOn);
    void updateStreamVideoMuteStatus(bool remoteVideosOff);
    void updateShareVideoStatus(bool sharing);
    void updateBaibanStatus(bool whiteboardOpen);
    void updateAllMuteStatus(bool muteAllInForce);
    // Off during a teacher's mute-all: the buttons stay, greyed, and their
    // presses reach nobody.
    void enableLocalAudioMuteBtn(bool enable);
    void enableLocalAudioSelectorBtn(bool enable);
    void updateLocalVideoSelectorStatus(bool enable);
    void updateLocalAudioSelectorStatus(bool enable);
    // One tick of the class clock (see ControlBarStatus::clockFace).
    void updateTimeInfoAndStatus(std::int64_t number, std::int64_t status);

    // === Arrangements
    // The local user's capture has started: the strip of the shrunken window.
    void activeUpdateLayoutForShareScreen();
    // Someone else shares.
    void passiveUpdateLayoutForShareScreen();
    // A share ended: the normal bar again.
    void resetUpdateLayoutForEndShareScreen();

    // === Creation steps
    void configTextInformation();
    void setupSubViews();
    void layoutSubViews();

private:
    // The identity is read afresh for every arrangement.
    static bool localUserIsTeacher();
    // Whether `part` was made and put into the bar (by identity and permission).
    static bool inBar(const std::shared_ptr<platform::View>& part);
    std::shared_ptr<ZRBaseButton> makeTitled(const std::string& title, const char* image,
        void (YBControlBar::*action)(ZRBaseButton&));
    platform::Action actionFor(void (YBControlBar::*action)(ZRBaseButton&));

    void layoutEnds();
    void layoutCamera();
    void layoutTeacherPair();
    void layoutMiddleGroup();
    void layoutStripGroup();

    bool m_isShareScreen { false };
    std::weak_ptr<YBControlBarDelegate> m_delegate;
    std::shared_ptr<RoomOperationState> m_roomState;
    ControlBarTitles m_titles;

    std::shared_ptr<ShareCtrolView> m_bottomView;
    std::shared_ptr<ZRBaseButton> m_localMicSelector;
    std::shared_ptr<ZRBaseButton> m_localVideoSelector;
    std::shared_ptr<ZRBaseButton> m_localVolumeBtn;
    std::shared_ptr<ZRBaseButton> m_finishClassBtn;
    std::shared_ptr<ZRBaseButton> m_localVideoSwitch;
    std::shared_ptr<ZRBaseButton> m_shutRemoteVideoBtn;
    std::shared_ptr<ZRBaseButton> m_localLayoutBtn;
    std::shared_ptr<ZRBaseButton> m_baibanBtn;
    std::shared_ptr<ZRBaseButton> m_allMuteBtn;
    std::shared_ptr<ZRBaseButton> m_allUnmuteBtn;
    std::shared_ptr<ZRBaseButton> m_buttonMute;
    std::shared_ptr<ZRBaseButton> m_shareScreenBtn;
    std::shared_ptr<ZRBaseButton> m_timeTipsButton;
    std::shared_ptr<platform::View> m_leftLineView;
    std::shared_ptr<platform::View> m_rightLineView;
};
