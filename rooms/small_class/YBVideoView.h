#pragma once

#include "shell/widgets/ZRBaseView.h"

#include <cstdint>
#include <memory>

class ControlBarAutoHide;
class YBControlBar;
class YBUserAreaView;
class YBUserBigAreaView;
class YBVideoViewDelegate;

// The root view of the small-class room. It holds the three alternative
// contents (the lecturer layout: tile strip over the big view; the show-all
// grid; another participant's shared screen) and the control bar along the
// bottom, which hides after five seconds without pointer movement. Clicks
// on the area and the bar's hiding are told to the room controller.
class YBVideoView : public ZRBaseView {
public:
    static constexpr double kStripHeight = 120;

    // `delegate` is the room controller; it also hears the strip and the bar
    // when it answers their interfaces.
    static std::shared_ptr<YBVideoView> initWithFrame(platform::Rect frame, std::weak_ptr<YBVideoViewDelegate> delegate);

    YBVideoView(platform::Rect frame, std::weak_ptr<YBVideoViewDelegate> delegate);
    void initialize() override;
    std::string className() const override { return "YBVideoView"; }
    bool isFlipped() const override { return true; }

    // === Content
    // Collapsed, the strip is 0 high and hidden, and the big view takes the
    // whole lecturer view; otherwise the strip is 120 high at the top.
    void updateUserAreaViewLayout(bool collapse);
    // Puts the bar back on top of everything (a share starts).
    void updateControlBarLevel();
    // Shows `shareView` (the remote sharer's video) over the whole area.
    void updateRmoteShare(const std::shared_ptr<platform::View>& shareView);

    // === Control bar auto-hide
    void displayControlBar(bool show);
    void initBarTimer();
    void timerCount();
    void stopTimer();
    void resetTimerCount();
    void hiddenControlBar();
    std::int64_t timeCountFlag() const;
    // Set by the room while its volume panel is open.
    bool hasPopView() const;
    void setHasPopView(bool open);
    bool barTimerRuns() const;

    // === Pointer
    void mouseEntered(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    // Taken here and not passed on.
    void mouseDown(const platform::Event& event) override;
    // Noted, then told to the room as a click on the area.
    void mouseUp(const platform::Event& event) override;

    // === Parts
    std::shared_ptr<YBVideoViewDelegate> delegateVC() const { return m_delegateVC.lock(); }
    const std::shared_ptr<platform::View>& lecturerView() const { return m_lecturerView; }
    const std::shared_ptr<YBUserAreaView>& userAreaView() const { return m_userAreaView; }
    const std::shared_ptr<YBUserBigAreaView>& userBigAreaView() const { return m_userBigAreaView; }
    const std::shared_ptr<platform::View>& showAllView() const { return m_showAllView; }
    const std::shared_ptr<platform::View>& remoteShareView() const { return m_remoteShareView; }
    const std::shared_ptr<YBControlBar>& controlBar() const { return m_controlBar; }

private:
    void configUI();
    void pinControlBar();

    std::shared_ptr<platform::View> m_lecturerView;
    std::shared_ptr<YBUserAreaView> m_userAreaView;
    std::shared_ptr<YBUserBigAreaView> m_userBigAreaView;
    std::shared_ptr<platform::View> m_showAllView;
    std::shared_ptr<platform::View> m_remoteShareView;
    std::shared_ptr<YBControlBar> m_controlBar;
    std::weak_ptr<YBVideoViewDelegate> m_delegateVC;
    std::shared_ptr<ControlBarAutoHide> m_autoHide;
};
