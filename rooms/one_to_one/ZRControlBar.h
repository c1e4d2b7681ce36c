#pragma once

#include "platform/ui/View.h"
#include "rooms/common/ControlBarTitles.h"

#include <cstdint>
#include <memory>

class ShareCtrolView;
class ZRBaseButton;
class ZRControlBarDelegate;

// The bottom control bar of the one-to-one room: the same eleven buttons
// for every participant (microphone and its menu, camera and its menu,
// layout, screen sharing, volume, all remote videos, the whiteboard while
// the local user shares, the class clock and finish). It decides nothing:
// each press goes to the delegate, and the room sets the looks through the
// status operations. Three relayouts follow a screen share: the local user
// shares, another participant shares, the share ends.
class ZRControlBar : public platform::View {
public:
    static constexpr double kStripHeight = 56;

    explicit ZRControlBar(platform::Rect frame = {});
    void initialize() override;
    std::string className() const override { return "ZRControlBar"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<ZRControlBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ZRControlBarDelegate> delegate) { m_delegate = std::move(delegate); }
    // The button titles, looked up when the bar was made.
    const ControlBarTitles& titles() const { return m_titles; }

    // === Buttons
    const std::shared_ptr<ShareCtrolView>& bottomView() const { return m_bottomView; }
    const std::shared_ptr<ZRBaseButton>& localMicSelector() const { return m_localMicSelector; }
    const std::shared_ptr<ZRBaseButton>& localVideoSelector() const { return m_localVideoSelector; }
    const std::shared_ptr<ZRBaseButton>& localVolumeBtn() const { return m_localVolumeBtn; }
    const std::shared_ptr<ZRBaseButton>& finishClassBtn() const { return m_finishClassBtn; }
    const std::shared_ptr<ZRBaseButton>& localVideoSwitch() const { return m_localVideoSwitch; }
    const std::shared_ptr<ZRBaseButton>& shutRemoteVideoBtn() const { return m_shutRemoteVideoBtn; }
    const std::shared_ptr<ZRBaseButton>& localLayoutBtn() const { return m_localLayoutBtn; }
    const std::shared_ptr<ZRBaseButton>& baibanBtn() const { return m_baibanBtn; }
    const std::shared_ptr<ZRBaseButton>& buttonMute() const { return m_buttonMute; }
    const std::shared_ptr<ZRBaseButton>& shareScreenBtn() const { return m_shareScreenBtn; }
    const std::shared_ptr<ZRBaseButton>& timeTipsButton() const { return m_timeTipsButton; }

    // === Status, set by the room
    void updateLocalAudioMuteStatus(bool microphoneOn);
    void updateLocalVideoDisplayStatus(bool cameraOn);
    void updateStreamVideoMuteStatus(bool remoteVideosOff);
    void updateShareVideoStatus(bool sharing);
    void updateLocalVideoSelectorStatus(bool enabled);
    void updateLocalAudioSelectorStatus(bool enabled);
    // The class clock: `status` 1 minutes to the start, 2 and 3 seconds since
    // the start (3 in the last minutes), 4 minutes of overrun left.
    void updateTimeInfoAndStatus(std::int64_t number, std::int64_t status);

    // === Screen-share relayouts
    void activeUpdateLayoutForShareScreen();
    void passiveUpdateLayoutForShareScreen();
    void resetUpdateLayoutForEndShareScreen();

    // === Presses
    void clickMuteBtn(ZRBaseButton& button);
    void clickLocalVideoSwitchBtn(ZRBaseButton& button);
    void clickVideoSelector(ZRBaseButton& button);
    void clickMicSelector(ZRBaseButton& button);
    void clickshutRemoteVideo(ZRBaseButton& button);
    void clickLocalVolume(ZRBaseButton& button);
    void clickShareScreen(ZRBaseButton& button);
    void clickLocalLayout(ZRBaseButton& button);
    void clickFinishClass(ZRBaseButton& button);
    void clickBaiBanBtn(ZRBaseButton& button);
    void clickTimeTips(ZRBaseButton& button);

private:
    void configTextInformation();
    void setupSubViews();
    void layoutSubViews();
    void makeButtons();

    // Where the strip lies: over the whole bar, or 56 high on its bottom edge.
    void pinStripToBar(bool wholeBar);
    // Each ties a button's horizontal span (and its full strip height) the
    // way the normal layout does.
    void layoutLeftGroup();
    void layoutRightGroup();
    void layoutCentreGroup();
    void layoutBaibanNormally();
    // Ties `button` across the strip's height, `width` wide, with its left
    // edge on `anchor` + `offset`.
    void spanFrom(ZRBaseButton& button, const platform::ViewAnchor& anchor, double offset, double width);
    // As spanFrom, with the right edge on the anchor.
    void spanTo(ZRBaseButton& button, const platform::ViewAnchor& anchor, double offset, double width);
    // Sends a press to the delegate's operation when there is a delegate.
    void forward(void (ZRControlBarDelegate::*operation)(ZRBaseButton&), ZRBaseButton& button);

    std::weak_ptr<ZRControlBarDelegate> m_delegate;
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
    std::shared_ptr<ZRBaseButton> m_buttonMute;
    std::shared_ptr<ZRBaseButton> m_shareScreenBtn;
    std::shared_ptr<ZRBaseButton> m_timeTipsButton;
};
