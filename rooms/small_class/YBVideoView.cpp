/*
 * Assembles the room's main video area: three full-size layer-backed areas (lecturer, show-all and
 * remote share) with a control bar pinned above them at the bottom. The lecturer area holds the
 * paged tile strip at the top and the big participant view filling the space below it. The
 * delegate controller is cast to each child's delegate type. The control bar's auto-hide timer and
 * hover handling live in a ControlBarAutoHide helper, and the one-line methods forward to it. That
 * helper is created in configUI, so every forwarding method needs initialize to have run.
 */
#include "rooms/small_class/YBVideoView.h"

#include "rooms/classroom/YBControlBar.h"
#include "rooms/common/ControlBarAutoHide.h"
#include "rooms/common/YBUserAreaViewDelegate.h"
#include "rooms/common/YBVideoViewDelegate.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "services/roomstate/ZRVideoOperationManager.h"

using namespace platform;

namespace {
std::shared_ptr<View> makeLayerBackedView()
{
    auto view = create<View>();
    view->setWantsLayer(true);
    return view;
}
}

std::shared_ptr<YBVideoView> YBVideoView::initWithFrame(Rect frame, std::weak_ptr<YBVideoViewDelegate> delegate)
{
    return create<YBVideoView>(frame, std::move(delegate));
}

YBVideoView::YBVideoView(Rect frame, std::weak_ptr<YBVideoViewDelegate> delegate)
    : ZRBaseView(frame)
    , m_delegateVC(std::move(delegate))
{
}

void YBVideoView::initialize()
{
    ZRBaseView::initialize();
    layer().setBackgroundColor(Color::black());
    configUI();
}

void YBVideoView::configUI()
{
    auto room = ZRVideoOperationManager::shareManager();
    // If the controller is gone, or does not implement a delegate type, the cast for that child
    // gives a null delegate.
    auto controller = m_delegateVC.lock();

    m_lecturerView = makeLayerBackedView();
    m_showAllView = makeLayerBackedView();
    m_remoteShareView = makeLayerBackedView();
    m_userAreaView = create<YBUserAreaView>();
    m_userAreaView->setWantsLayer(true);
    m_userAreaView->setDelegate(std::dynamic_pointer_cast<YBUserAreaViewDelegate>(controller));
    m_userBigAreaView = create<YBUserBigAreaView>();
    m_userBigAreaView->layer().setBackgroundColor(Color::black());
    m_controlBar = create<YBControlBar>();
    m_controlBar->setDelegate(std::dynamic_pointer_cast<YBControlBarDelegate>(controller));
    m_controlBar->setRoomState(room);

    addSubview(m_lecturerView);
    addSubview(m_showAllView);
    addSubview(m_remoteShareView);
    m_lecturerView->addSubview(m_userBigAreaView);
    m_lecturerView->addSubview(m_userAreaView);
    // Only the lecturer area starts visible.
    m_showAllView->setHidden(true);
    m_remoteShareView->setHidden(true);
    // The control bar is added after the three areas, so it lies above them.
    addSubview(m_controlBar);
    m_controlBar->setHidden(false);

    auto self = sharedAs<View>();
    for (const auto& area : { m_lecturerView, m_showAllView, m_remoteShareView })
        area->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
    m_userAreaView->makeConstraints([&](ConstraintMaker& make) {
        make.top().left().right().equalTo(m_lecturerView);
        make.height().equalTo(kStripHeight);
    });
    pinControlBar();
    m_userBigAreaView->makeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(m_lecturerView);
        // The big view's top follows the strip's bottom. When the strip collapses to height 0, the
        // big view fills the whole lecturer area.
        make.top().equalTo(m_userAreaView->bottomAnchor());
    });

    // The callback captures only the weak delegate, so the helper does not keep the controller
    // alive and skips it once the controller is gone.
    m_autoHide = std::make_shared<ControlBarAutoHide>(m_controlBar, room, [weak = m_delegateVC] {
        if (auto delegate = weak.lock())
            delegate->hiddenControlBar();
    });
}

void YBVideoView::pinControlBar()
{
    auto self = sharedAs<View>();
    m_controlBar->remakeConstraints([&](ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        make.height().equalTo(YBControlBar::kHeight);
    });
}

void YBVideoView::updateUserAreaViewLayout(bool collapse)
{
    // Only the height constraint changes. With collapse true the strip becomes 0 high and hidden,
    // and the big view grows by kStripHeight.
    m_userAreaView->updateConstraints(
        [&](ConstraintMaker& make) { make.height().equalTo(collapse ? 0 : kStripHeight); });
    m_userAreaView->setHidden(collapse);
}

void YBVideoView::updateControlBarLevel()
{
    // Removing and re-adding the bar puts it in front of any view added since it was last added.
    // Pinning then runs again for the re-added bar.
    m_controlBar->removeFromSuperview();
    addSubview(m_controlBar);
    pinControlBar();
}

void YBVideoView::updateRmoteShare(const std::shared_ptr<View>& shareView)
{
    if (!shareView)
        return;
    shareView->setHidden(false);
    m_remoteShareView->addSubview(shareView);
    shareView->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(m_remoteShareView); });
    auto self = sharedAs<View>();
    // Only the share view is unhidden here; the remote share area keeps its own hidden flag.
    m_remoteShareView->remakeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(self); });
}

void YBVideoView::displayControlBar(bool show) { m_autoHide->displayControlBar(show); }
void YBVideoView::initBarTimer() { m_autoHide->initBarTimer(); }
void YBVideoView::timerCount() { m_autoHide->timerCount(); }
void YBVideoView::stopTimer() { m_autoHide->stopTimer(); }
void YBVideoView::resetTimerCount() { m_autoHide->resetTimerCount(); }
void YBVideoView::hiddenControlBar() { m_autoHide->hiddenControlBar(); }
std::int64_t YBVideoView::timeCountFlag() const { return m_autoHide->timeCountFlag(); }
bool YBVideoView::hasPopView() const { return m_autoHide->hasPopView(); }
void YBVideoView::setHasPopView(bool open) { m_autoHide->setHasPopView(open); }
// True while the helper holds a timer object.
bool YBVideoView::barTimerRuns() const { return m_autoHide->barTimer() != nullptr; }

void YBVideoView::mouseEntered(const Event&) { m_autoHide->mouseEntered(); }

void YBVideoView::mouseExited(const Event&)
{
    // The helper may change the ignore flag, and the new value is stored back for the next exit
    // event.
    bool ignore = ignoreExitedEvent();
    m_autoHide->mouseExited(ignore);
    setIgnoreExitedEvent(ignore);
}

void YBVideoView::mouseMoved(const Event& event) { m_autoHide->mouseMoved(event); }

// Presses are swallowed; the click on the big view is reported on release instead.
void YBVideoView::mouseDown(const Event&) { }

void YBVideoView::mouseUp(const Event& event)
{
    ZRBaseView::mouseUp(event);
    if (auto delegate = m_delegateVC.lock())
        delegate->clickBigView();
}
