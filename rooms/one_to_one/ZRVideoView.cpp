#include "rooms/one_to_one/ZRVideoView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "rooms/common/LocalShare.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoViewDelegate.h"
#include "services/account/QVAccount.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "services/util/ZRWeakObject.h"

#include <cmath>

using namespace platform;

namespace {

// Left mouse down, up and dragged: what the drag loop waits for.
constexpr EventMask kDragLoopMask = EventMasks::LeftMouseDown | EventMasks::LeftMouseUp | EventMasks::LeftMouseDragged;

} // namespace

ZRVideoView::ZRVideoView(Rect frame, std::weak_ptr<ZRControlBarDelegate> delegateVC)
    : ZRBaseView(frame)
    , m_delegateVC(std::move(delegateVC))
{
}

std::shared_ptr<ZRVideoView> ZRVideoView::initWithFrame(Rect frame, std::weak_ptr<ZRControlBarDelegate> delegateVC)
{
    return create<ZRVideoView>(frame, std::move(delegateVC));
}

void ZRVideoView::initialize()
{
    ZRBaseView::initialize();
    layer().setBackgroundColor(Color::rgb255(68, 68, 68));
    m_timeCountFlag = 0;
    setupSubViews();
    updateTrackingAreas();
}

const std::shared_ptr<ZRBaseView>& ZRVideoView::videoCanvasView()
{
    if (!m_videoCanvasView)
        m_videoCanvasView = create<ZRBaseView>();
    return m_videoCanvasView;
}

const std::shared_ptr<ZRControlBar>& ZRVideoView::controlBar()
{
    if (!m_controlBar) {
        m_controlBar = create<ZRControlBar>(Rect {});
        m_controlBar->setDelegate(m_delegateVC);
    }
    return m_controlBar;
}

void ZRVideoView::setupSubViews()
{
    addSubview(videoCanvasView());
    addSubview(controlBar());
    controlBar()->setHidden(false);
    updateVideoCanvasViewLayout({});
    pinControlBar();
}

void ZRVideoView::pinControlBar()
{
    auto self = sharedAs<View>();
    controlBar()->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        make.height().equalTo(kControlBarHeight);
    });
}

void ZRVideoView::updateVideoCanvasViewLayout(Size)
{
    auto self = sharedAs<View>();
    videoCanvasView()->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
}

// === Tiles

void ZRVideoView::addCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    canvas->setRestoreMode(1);
    canvas->setLayoutMode(ZRVideoCanvas::kLayoutBig);
    canvas->setCDelegate(sharedAs<ZRVideoView>());
    videoCanvasView()->addSubview(canvas);
    canvas->remakeConstraintsForCanvas(videoCanvasView());
    AgoraManager::shareInstance()->setVideoStreamType(false, mediaUserIDFromText(canvas->userID()));
    updateControlBarLevel();
}

void ZRVideoView::switchCanvasVideo(const std::shared_ptr<ZRVideoCanvas>& canvas)
{
    addCanvasVideo(canvas);
    bool own = canvas->userID() == QVAccount::getUserID().value_or("");
    if (own ? canvas->muteVideoStream() : canvas->localMuteRemoteVideoSream())
        canvas->videoTipImageView()->setHidden(false);
}

void ZRVideoView::updateControlBarLevel()
{
    // Taken out and put back, the bar lies above every tile again.
    controlBar()->removeFromSuperview();
    addSubview(controlBar());
    pinControlBar();
}

void ZRVideoView::videoZRBigCanvasClick(Button&)
{
    if (auto target = delegate())
        target->clickBigView();
}

// === Dragging

void ZRVideoView::setDragFlag(bool dragging) { m_dragFlag = dragging; }

void ZRVideoView::mouseDragged(const Event& event)
{
    auto win = window();
    Point previous = event.locationInScreen();
    Point origin = win ? win->frame().origin : Point {};
    Point carried;
    // The loop holds the main thread until the release. It waits in the
    // default mode, not the tracking one, so that every timer keeps firing
    // while the window moves: a lesson clock that stood still for the
    // length of a drag would end the lesson late.
    while (auto next = Application::shared().nextEvent(kDragLoopMask, -1, RunLoopMode::Default)) {
        if (next->type() == EventType::LeftMouseUp)
            break;
        setDragFlag(true);
        Point now = next->locationInScreen();
        carried.x += now.x - previous.x;
        carried.y += now.y - previous.y;
        // Moves under a point are gathered until they add up to one.
        if (std::abs(carried.x) >= 1 || std::abs(carried.y) >= 1) {
            origin.x += carried.x;
            origin.y += carried.y;
            // The user moves the window here as through the desktop: the
            // sharer's strip keeps clear of the shared frame the same way.
            if (win)
                win->setFrameOrigin(win->acceptedPlace({ origin, win->frame().size }).origin);
            carried = {};
        }
        previous = now;
    }
}

// === Control-bar timer

void ZRVideoView::initBarTimer()
{
    if (m_barTimer)
        return;
    auto tick = ZRWeakObject<ZRVideoView>::proxyWeakObject(sharedAs<ZRVideoView>())->action(&ZRVideoView::timerCount);
    m_barTimer = Timer::scheduled(1.0, true, [tick](Timer&) { tick(); }, TimerModes::Common);
}

void ZRVideoView::timerCount()
{
    ++m_timeCountFlag;
    if (m_timeCountFlag == kHideAfterTicks) {
        displayControlBar(false);
        stopTimer();
    } else {
        displayControlBar(true);
    }
}

void ZRVideoView::stopTimer()
{
    if (m_barTimer) {
        m_barTimer->invalidate();
        m_barTimer.reset();
    }
    m_timeCountFlag = 0;
}

void ZRVideoView::resetTimerCount()
{
    m_timeCountFlag = 0;
    initBarTimer();
    displayControlBar(true);
}

bool ZRVideoView::ownUserShares()
{
    // Who shares is kept in the account by the room (the sender of the
    // accepted start, or the local user).
    return localUserShares(*ZRVideoOperationManager::shareManager());
}

void ZRVideoView::displayControlBar(bool show)
{
    if (ownUserShares()) {
        controlBar()->setHidden(false);
        stopTimer();
        return;
    }
    controlBar()->setHidden(!show);
}

void ZRVideoView::holdControlBar()
{
    m_timeCountFlag = 0;
    stopTimer();
    displayControlBar(true);
}

// === Pointer

void ZRVideoView::updateTrackingAreas()
{
    ZRBaseView::updateTrackingAreas();
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = create<TrackingArea>(bounds(), kTrackingOptions, weakAs<Responder>());
    addTrackingArea(m_trackingArea);
}

void ZRVideoView::mouseEntered(const Event&)
{
    if (ownUserShares())
        holdControlBar();
    else
        resetTimerCount();
}

void ZRVideoView::mouseMoved(const Event& event)
{
    // Over the bar's zone at the bottom of the window the bar stays up
    // without counting.
    if (ownUserShares() || event.locationInWindow().y <= kBarZoneHeight)
        holdControlBar();
    else
        resetTimerCount();
}

void ZRVideoView::mouseExited(const Event&) { setDragFlag(false); }

void ZRVideoView::mouseDown(const Event&) { }
