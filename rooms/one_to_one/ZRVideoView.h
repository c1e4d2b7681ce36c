#pragma once

#include "rooms/one_to_one/ZRVideoCanvasDelegate.h"
#include "shell/app/OneToOneVideoArea.h"
#include "shell/widgets/ZRBaseView.h"

#include <cstdint>
#include <memory>

namespace platform {
class Timer;
}
class ZRControlBar;
class ZRControlBarDelegate;
class ZRVideoCanvas;
class ZRVideoViewDelegate;

// The content of the one-to-one room's main window: the video area with the
// big tile (or, in the split layout, all tiles) and the room's control bar
// along the bottom. The bar hides after five seconds without pointer
// activity and comes back on the next movement, except for the participant
// who shares the screen, who always sees it. Dragging in the view moves the
// window.
class ZRVideoView : public ZRBaseView, public ZRVideoCanvasDelegate, public OneToOneVideoArea {
public:
    static constexpr double kControlBarHeight = 56;
    // Seconds without activity before the bar hides.
    static constexpr std::int64_t kHideAfterTicks = 5;
    // The pointer this close to the window's bottom edge holds the bar up.
    static constexpr double kBarZoneHeight = 60;
    static constexpr unsigned kTrackingOptions = platform::TrackingOptions::MouseEnteredAndExited
        | platform::TrackingOptions::MouseMoved | platform::TrackingOptions::ActiveInKeyWindow;

    // `delegateVC` becomes the control bar's delegate (the room controller).
    ZRVideoView(platform::Rect frame, std::weak_ptr<ZRControlBarDelegate> delegateVC);
    static std::shared_ptr<ZRVideoView> initWithFrame(
        platform::Rect frame, std::weak_ptr<ZRControlBarDelegate> delegateVC);
    void initialize() override;
    std::string className() const override { return "ZRVideoView"; }
    bool isFlipped() const override { return true; }

    std::shared_ptr<ZRVideoViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ZRVideoViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<ZRControlBarDelegate> delegateVC() const { return m_delegateVC.lock(); }
    const std::shared_ptr<ZRBaseView>& videoCanvasView();
    const std::shared_ptr<ZRControlBar>& controlBar();
    const std::shared_ptr<platform::Timer>& barTimer() const { return m_barTimer; }
    std::int64_t timeCountFlag() const { return m_timeCountFlag; }
    bool dragFlag() const { return m_dragFlag; }

    // === Tiles
    // Shows the tile big in the video area, with the bar above it.
    void addCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas);
    // As addCanvasVideo, and shows the tile's camera-off sign when its video is off.
    void switchCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas);
    void updateControlBarLevel();
    void updateVideoCanvasViewLayout(platform::Size size);
    void videoZRBigCanvasClick(platform::Button& button) override;

    // === Dragging
    void setDragFlag(bool dragging);

    // === Control-bar timer
    void initBarTimer();
    void timerCount();
    void stopTimer();
    void resetTimerCount() override;
    void displayControlBar(bool show);

    // === Pointer
    void updateTrackingAreas() override;
    void mouseEntered(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;
    void mouseExited(const platform::Event& event) override;
    void mouseDown(const platform::Event& event) override;
    // Moves the window with the pointer until the button is released, to
    // the places it accepts (the sharer's strip stays off the shared frame).
    void mouseDragged(const platform::Event& event) override;

private:
    void setupSubViews();
    void pinControlBar();
    // The local user is the one sharing the screen now.
    static bool ownUserShares();
    // The bar up and not counting.
    void holdControlBar();

    std::weak_ptr<ZRVideoViewDelegate> m_delegate;
    std::weak_ptr<ZRControlBarDelegate> m_delegateVC;
    std::shared_ptr<ZRBaseView> m_videoCanvasView;
    std::shared_ptr<ZRControlBar> m_controlBar;
    std::shared_ptr<platform::TrackingArea> m_trackingArea;
    std::shared_ptr<platform::Timer> m_barTimer;
    std::int64_t m_timeCountFlag { 0 };
    bool m_dragFlag { false };
};
