// The one-to-one room's life: loading a lesson, the media callbacks, the
// network indication, the class clock, presence and leaving.
#include "rooms/one_to_one/ZRVideoViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/NetworkQuality.h"
#include "rooms/common/RemoteVideosOff.h"
#include "rooms/one_to_one/ZRChildWindow.h"
#include "rooms/one_to_one/ZRControlBar.h"
#include "rooms/one_to_one/ZRVideoCanvas.h"
#include "rooms/one_to_one/ZRVideoView.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/QVApiModel.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/HXWebIMManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/MediaUserID.h"
#include "services/util/SystemVolume.h"
#include "services/util/ZRTools.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"

using namespace platform;

namespace {

// The presence actions as the int64 codes that agoraUserStatusLog takes and passes on to
// QVApiModel.
constexpr std::int64_t kEnter = static_cast<std::int64_t>(QVApiModel::PresenceAction::Enter);
constexpr std::int64_t kExit = static_cast<std::int64_t>(QVApiModel::PresenceAction::Exit);

} // namespace

// Both steps may already have run when leaving or disappearing; running them again is harmless,
// since removeVolumeListener skips an id of 0.
ZRVideoViewController::~ZRVideoViewController()
{
    removeObservers();
    removeVolumeListener();
}

// === Lazily made views and windows

const std::shared_ptr<ZRVideoView>& ZRVideoViewController::videoView()
{
    // The isViewLoaded check avoids reading the host view's frame before it exists; a zero frame
    // is enough because configUI pins the area to the host's edges. The controller becomes both
    // the control bar's delegate and the view's delegate, each through a weak reference.
    if (!m_videoView) {
        Rect frame = isViewLoaded() ? view()->frame() : Rect {};
        m_videoView = ZRVideoView::initWithFrame(frame, weakAs<ZRControlBarDelegate>());
        m_videoView->setDelegate(weakAs<ZRVideoViewDelegate>());
    }
    return m_videoView;
}

// Made on first use at a zero frame; the controller is the window's delegate, so its clicks come
// back through clickZRChildWindow. childWindowTwo is made the same way.
const std::shared_ptr<ZRChildWindow>& ZRVideoViewController::childWindowOne()
{
    if (!m_childWindowOne) {
        m_childWindowOne = create<ZRChildWindow>(Rect {}, ZRChildWindow::kStyleMask, BackingStore::Buffered, false);
        m_childWindowOne->setWdelegate(weakAs<ZRChildWindowDelegate>());
    }
    return m_childWindowOne;
}

const std::shared_ptr<ZRChildWindow>& ZRVideoViewController::childWindowTwo()
{
    if (!m_childWindowTwo) {
        m_childWindowTwo = create<ZRChildWindow>(Rect {}, ZRChildWindow::kStyleMask, BackingStore::Buffered, false);
        m_childWindowTwo->setWdelegate(weakAs<ZRChildWindowDelegate>());
    }
    return m_childWindowTwo;
}

const std::shared_ptr<ZRShareScreenWindow>& ZRVideoViewController::shareScreenWindow()
{
    if (!m_shareScreenWindow)
        m_shareScreenWindow = ZRShareScreenWindow::initShareScreenTransparentWindow();
    return m_shareScreenWindow;
}

std::shared_ptr<Window> ZRVideoViewController::roomWindow() const { return window(); }

// Uses find rather than operator[], so looking up an unknown id returns null and adds no empty
// entry to the map.
std::shared_ptr<ZRVideoCanvas> ZRVideoViewController::canvasFor(const std::string& userID) const
{
    auto found = m_videoCanvasDic.find(userID);
    return found == m_videoCanvasDic.end() ? nullptr : found->second;
}

// False before configClassInfo has fetched the operation manager.
bool ZRVideoViewController::ownUserShares() const
{
    return m_voManager && localUserShares(*m_voManager, m_sharerID, m_userID);
}

// The result is -1 without a key manager or for an id missing from the user table; an entry with
// no type counts as 0, the student code, and otherwise the type text is read with leadingInt64.
std::int64_t ZRVideoViewController::identityOf(const std::string& userID) const
{
    if (!m_skManager)
        return -1;
    auto found = m_skManager->userInfoDic().find(userID);
    if (found == m_skManager->userInfoDic().end())
        return -1;
    return found->second.type ? leadingInt64(*found->second.type) : 0;
}

// The group is left empty when no key manager exists yet; the sender is always the account's own
// user id.
HXCMDMsgModel ZRVideoViewController::roomMessage(const char* action) const
{
    HXCMDMsgModel message;
    message.action = action;
    message.activeGroup = m_skManager ? m_skManager->im_group_id() : std::nullopt;
    message.msgSender = QVAccount::getUserID();
    return message;
}

// === View life

void ZRVideoViewController::viewDidLoad()
{
    // The order matters: configClassInfo fetches the managers and resets the per-lesson state that
    // configCanvas, the channel join and the clock then read. joinVideoChannelByAgora needs the
    // canvases to find the local preview view, and timer() starts a clock whose times
    // configClassInfo has just set.
    ViewController::viewDidLoad();
    configTextInformation();
    configClassInfo();
    configCanvas();
    addNotificationForViewController();
    configUI();
    joinVideoChannelByAgora();
    timer();
    if (auto delegate = AppDelegate::shared())
        delegate->setZrVideoView(videoView());
    addVolumeListener();
}

void ZRVideoViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // Advances the lesson clock once, so the bar's readings are current each time the view
    // appears.
    computTime();
}

void ZRVideoViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    // The control bar's hide countdown starts only once the view is on screen.
    videoView()->initBarTimer();
}

void ZRVideoViewController::viewDidLayout()
{
    ViewController::viewDidLayout();
    // Runs on every layout, because the room window may not exist at the first pass;
    // overLoadingCloseApplication returns early until it does.
    overLoadingCloseApplication();
}

void ZRVideoViewController::viewDidDisappear()
{
    ViewController::viewDidDisappear();
    // Once the view is off screen, the volume slider stops following the system volume.
    removeVolumeListener();
}

void ZRVideoViewController::addVolumeListener()
{
    // Any earlier listener is removed first, so at most one is registered. The callback holds the
    // controller weakly and does nothing once the controller or its slider is gone.
    removeVolumeListener();
    m_volumeListener = SystemVolume::addVolumeListener([weak = weakAs<ZRVideoViewController>()] {
        auto room = weak.lock();
        if (room && room->m_volumeSlider)
            room->m_volumeSlider->setVolumeForSlider(SystemVolume::getSystemVolume());
    });
}

void ZRVideoViewController::removeVolumeListener()
{
    if (m_volumeListener)
        SystemVolume::removeVolumeListener(m_volumeListener);
    // 0 stands for "no listener", which is what the guard above tests.
    m_volumeListener = 0;
}

// === Load steps

void ZRVideoViewController::configTextInformation()
{
    m_deviceMenus->reset();
    m_deviceMenus->configTextInformation();
}

void ZRVideoViewController::configClassInfo()
{
    // The controller is reused for each lesson, so every field below is fetched or cleared again.
    // A missing account id becomes an empty string, and a missing identity becomes 0.
    m_userID = QVAccount::getUserID().value_or(std::string());
    m_userType = leadingInt64(QVAccount::getUserIdentity().value_or(std::string()));
    m_agoraManager = AgoraManager::shareInstance();
    m_voManager = ZRVideoOperationManager::shareManager();
    m_skManager = QVSecretKeyManager::shareManager();
    m_hxWebIMManager = HXWebIMManager::shareInstance();
    // Clears what the shared operation manager still holds from the last lesson before this one
    // uses it.
    m_voManager->cleanObject();
    m_videoCanvasDic.clear();
    m_tCanvas.reset();
    m_sCanvas.reset();
    m_aCanvas.reset();
    m_sharerID.clear();
    m_recordBigCanvas.reset();
    m_recordSOneCanvas.reset();
    m_recordSTwoCanvas.reset();
    m_leaving.reset();
    m_newcomerReplies.reset();
    // A late joiner is told of a share only while the local user is the one sharing; the callback
    // ignores the joiner's id.
    m_newcomerReplies.setAnswer([weak = weakAs<ZRVideoViewController>()](const std::string&) {
        // A participant who joins late hears of the running share too.
        if (auto room = weak.lock(); room && room->ownUserShares())
            room->m_hxWebIMManager->sendCMDMessage(room->roomMessage("startShareScreen"));
    });
    // The last lesson's clock stops before the new one is made.
    invalidate();
    const auto& lesson = m_skManager->obj();
    // The times are cleared first, so a lesson without a lesson object starts the clock with no
    // times instead of the last lesson's.
    m_lessonClock.times() = {};
    if (lesson) {
        // The offset passed in is the difference between the lesson's start time and the user's
        // join time, as computed by ZRTools.
        m_lessonClock.times() = ClassClock::lessonTimes(lesson->duration, lesson->countdown, lesson->forceclose,
            ZRTools::computationsClassTimeDifference(lesson->start_time, QVAccount::getUserJoinClassTime()));
    }
    m_hxWebIMManager->loadCustomHtml();
}

void ZRVideoViewController::configCanvas()
{
    // One tile is made per user-table entry, keyed by the entry's uid or, when that is absent, by
    // the map key. Identity 1 fills m_tCanvas and 3 fills m_aCanvas; any other code, 0 included,
    // fills m_sCanvas. If two entries share a role, the later one in map order wins.
    for (const auto& [uid, user] : m_skManager->userInfoDic()) {
        auto canvas = create<ZRVideoCanvas>(Rect {});
        canvas->setUserID(user.uid.value_or(uid));
        auto identity = user.type ? leadingInt64(*user.type) : 0;
        canvas->setIndentityType(identity);
        canvas->setLayoutMode(1);
        canvas->setRestoreMode(1);
        m_videoCanvasDic[canvas->userID()] = canvas;
        if (identity == kTeacher)
            m_tCanvas = canvas;
        else if (identity == kAssistant)
            m_aCanvas = canvas;
        else
            m_sCanvas = canvas;
    }
}

// The handler is called through the member pointer on a locked weak reference, so a notification
// that arrives after the controller is gone does nothing.
void ZRVideoViewController::observe(const char* name, void (ZRVideoViewController::*handler)(const Notification&))
{
    NotificationCenter::defaultCenter().addObserver(this, name,
        [weak = weakAs<ZRVideoViewController>(), handler](const Notification& notification) {
            if (auto room = weak.lock())
                ((*room).*handler)(notification);
        });
}

void ZRVideoViewController::removeObservers()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    m_observing = false;
}

void ZRVideoViewController::addNotificationForViewController()
{
    // Registered once per lesson: a reloaded room must not hear everything twice.
    removeObservers();
    m_observing = true;
    observe(RoomNotificationNames::LocalVideoMute, &ZRVideoViewController::zrLocalVideoMute);
    observe(RoomNotificationNames::LocalVideoNoMute, &ZRVideoViewController::zrLocalVideoNoMute);
    observe(RoomNotificationNames::RemoteVideoMute, &ZRVideoViewController::zrRemoteVideoMute);
    observe(RoomNotificationNames::RemoteVideoNoMute, &ZRVideoViewController::zrRemoteVideoNoMute);
    // The two share handlers take a pointer because remoteUserStopShareScreen is also called with
    // null from the offline callback below.
    NotificationCenter::defaultCenter().addObserver(this, RoomNotificationNames::RemoteUserStartShareScreen,
        [weak = weakAs<ZRVideoViewController>()](const Notification& n) {
            if (auto room = weak.lock())
                room->remoteUserStartShareScreen(&n);
        });
    NotificationCenter::defaultCenter().addObserver(this, RoomNotificationNames::RemoteUserStopShareScreen,
        [weak = weakAs<ZRVideoViewController>()](const Notification& n) {
            if (auto room = weak.lock())
                room->remoteUserStopShareScreen(&n);
        });
    observe(Window::DidResignMainNotification, &ZRVideoViewController::windowDidResignMainNotification);
    observe(RoomNotificationNames::Whiteboard, &ZRVideoViewController::startBrush);
    observe(RoomNotificationNames::LessonOpenedElsewhere, &ZRVideoViewController::lessonOpenedElsewhere);
}

void ZRVideoViewController::configUI()
{
    auto host = view();
    auto area = videoView();
    host->addSubview(area);
    area->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(host); });
}

void ZRVideoViewController::joinVideoChannelByAgora()
{
    // The local preview goes to the own tile's video view, or to null when the own id is not in
    // the user table. The join result is ignored, and the callbacks are installed right after the
    // start call.
    auto own = canvasFor(m_userID);
    m_agoraManager->startVideoClassModel(own ? own->videoView() : nullptr, true, [](std::int64_t) { });
    videoCallback();
}

void ZRVideoViewController::videoCallback()
{
    setupMakeCheckNetworkQuality();
    auto weak = weakAs<ZRVideoViewController>();
    m_agoraManager->setBlockDidLocalJoinedOfUid(
        [](std::uint64_t uid) { Log::write("one-to-one room joined as " + mediaUserIDText(uid)); });
    // On the first local frame the own tile is shown and an enter is logged only when the own id
    // is not yet in onlineUsers, which keeps the display and the log from running twice.
    m_agoraManager->setBlockFirstLocalVideoDecodedOfUid([weak](Size) {
        auto room = weak.lock();
        if (!room)
            return;
        const auto& online = room->m_voManager->onlineUsers();
        if (std::find(online.begin(), online.end(), room->m_userID) != online.end())
            return;
        room->updateCanvasDisplayForWindow(room->m_userID, true);
        room->agoraUserStatusLog(QVAccount::getMeetingID(), room->m_userID, room->m_userID, kEnter);
    });
    m_agoraManager->setBlockFirstRemoteVideoDecodedOfUid(
        [](std::uint64_t uid, Size) { Log::write("first remote frame of " + mediaUserIDText(uid)); });
    // Joins from ids outside the user table are ignored. For a known id, the remote stream is
    // bound to that tile and is muted at once when the remote-video-off setting covers it. An
    // enter is logged only when the tile exists, and arrived() runs either way.
    m_agoraManager->setBlockDidJoinedOfUid([weak](std::uint64_t uid) {
        auto room = weak.lock();
        if (!room)
            return;
        auto id = mediaUserIDText(uid);
        if (!room->m_skManager->userInfoDic().contains(id))
            return;
        room->updateCanvasDisplayForWindow(id, true);
        if (auto canvas = room->canvasFor(id)) {
            room->m_agoraManager->setRemoteVideoCanvas(uid, canvas->videoView());
            // This room switches remote videos one by one.
            if (RemoteVideosOff::covers(room->m_voManager->remoteVideoCloseAll(), id, room->m_userID)) {
                room->m_agoraManager->muteRemoteVideoStreamForUser(uid, true);
                canvas->setLocalMuteRemoteVideoSream(true);
            }
            room->agoraUserStatusLog(QVAccount::getMeetingID(), id, room->m_userID, kEnter);
        }
        room->m_newcomerReplies.arrived(id);
    });
    m_agoraManager->setBlockDidRejoinChannel(
        [](std::uint64_t uid, const std::string& channel) { Log::write("rejoined " + channel + " as " + mediaUserIDText(uid)); });
    m_agoraManager->setBlockDidOfflineOfUid([weak](std::uint64_t uid) {
        auto room = weak.lock();
        if (!room)
            return;
        auto id = mediaUserIDText(uid);
        // When the participant leaving is the remote sharer, the share is ended before the layout
        // is rebuilt without them. The local user's own id is excluded from this.
        if (!room->m_sharerID.empty() && id == room->m_sharerID && id != room->m_userID)
            room->remoteUserStopShareScreen(nullptr);
        room->updateCanvasDisplayForWindow(id, false);
        room->agoraUserStatusLog(QVAccount::getMeetingID(), id, room->m_userID, kExit);
    });
    m_agoraManager->setBlockDidRemoteUserVideoMuted([weak](std::uint64_t uid, bool muted) {
        auto room = weak.lock();
        if (!room)
            return;
        auto id = mediaUserIDText(uid);
        // Mute reports only change tiles of users in the user table.
        if (!room->m_skManager->userInfoDic().contains(id))
            return;
        if (auto canvas = room->canvasFor(id))
            canvas->setRemoteMuteVideoStream(muted);
    });
}

int ZRVideoViewController::shownNetworkQuality(int txQuality, int rxQuality)
{
    return NetworkQuality::combined(txQuality, rxQuality);
}

void ZRVideoViewController::setupMakeCheckNetworkQuality()
{
    m_agoraManager->setBlockNetworkQuality(
        [weak = weakAs<ZRVideoViewController>()](std::uint64_t uid, int tx, int rx) {
            auto room = weak.lock();
            if (!room)
                return;
            // A uid of 0 is taken as the local user. The report goes to the first of the teacher,
            // student and assistant tiles with a matching id; reports for any other id are
            // dropped.
            auto id = uid == 0 ? room->m_userID : mediaUserIDText(uid);
            for (const auto& canvas : { room->m_tCanvas, room->m_sCanvas, room->m_aCanvas }) {
                if (canvas && canvas->userID() == id) {
                    canvas->setNetworkQuality(shownNetworkQuality(tx, rx));
                    return;
                }
            }
        });
}

// === Class clock

ClassClock& ZRVideoViewController::timer()
{
    // The clock's callback holds the controller weakly, so steps that arrive after the controller
    // is gone are ignored.
    return m_lessonClock.start([weak = weakAs<ZRVideoViewController>()](const ClassClock::Step& step) {
        if (auto room = weak.lock())
            room->showClockStep(step);
    });
}

void ZRVideoViewController::computTime() { m_lessonClock.tick(); }

void ZRVideoViewController::showClockStep(const ClassClock::Step& step)
{
    // Each reading is passed to the bar in order, but only while the video view exists. A step
    // that closes stops the clock and then leaves the room, which also runs the leaving guard.
    if (m_videoView)
        for (const auto& reading : step.readings)
            m_videoView->controlBar()->updateTimeInfoAndStatus(reading.value, reading.status);
    if (step.closes) {
        invalidate();
        quickClassVideo();
    }
}

void ZRVideoViewController::invalidate()
{
    m_lessonClock.stop();
}

// === Presence

void ZRVideoViewController::agoraUserStatusLog(const std::optional<std::string>& meetingId,
    const std::string& targetUID, const std::string& uploadUID, std::int64_t action)
{
    QVApiModel::agoraUserStatusLog(meetingId, targetUID, uploadUID, action);
}

// === Leaving

void ZRVideoViewController::hideVolumeSlider()
{
    if (m_volumeSlider)
        m_volumeSlider->setHidden(true);
}

void ZRVideoViewController::windowDidResignMainNotification(const Notification&) { hideVolumeSlider(); }

void ZRVideoViewController::finishClassEvent(ZRBaseButton& button)
{
    hideVolumeSlider();
    // Nothing is asked unless m_leaving still reports running.
    if (!m_leaving.isRunning())
        return;
    // While the local user shares, the room window serves as the share strip, so the confirmation
    // sheet hangs on the share window's content instead.
    std::shared_ptr<View> sheetParent = ownUserShares() ? shareScreenWindow()->contentView() : view();
    RoomLeaving::confirmLeaving(button, sheetParent, [weak = weakAs<ZRVideoViewController>()] {
        if (auto room = weak.lock())
            room->quickClassVideo();
    });
}

void ZRVideoViewController::quickClassVideo()
{
    // begin() refuses a second leave, so the clock's close, the finish button and a lesson opened
    // elsewhere lead to only one endClass.
    if (!m_leaving.begin())
        return;
    // Replies to late joiners stop here, so no share notice goes out while the room is being left.
    m_newcomerReplies.reset();
    RoomLeaving::leaveSharedFullScreen(*m_voManager, roomWindow().get());
    endClass();
}

void ZRVideoViewController::lessonOpenedElsewhere(const Notification&)
{
    RoomLeaving::leaveForLessonOpenedElsewhere("one-to-one room", [this] { quickClassVideo(); });
}

void ZRVideoViewController::endClass()
{
    // The stop notice and the cancelling of a pending share start happen before quitting the
    // channel. The rest of the cleanup waits for the quit callback, and cleanVideoWindowInfo runs
    // last, after the login window is shown.
    if (ownUserShares())
        m_hxWebIMManager->sendCMDMessage(roomMessage("stopShareScreen"));
    m_shareStartDelay.cancel();
    m_agoraManager->quitLiveVideo([weak = weakAs<ZRVideoViewController>()](bool) {
        auto room = weak.lock();
        if (!room)
            return;
        room->m_voManager->cleanObject();
        room->invalidate();
        room->m_hxWebIMManager->cleanHxInfo();
        RoomLeaving::leaveMessaging();
        if (room->m_videoView)
            room->m_videoView->stopTimer();
        RoomLeaving::reportOwnExit();
        RoomLeaving::showLoginWindow();
        room->cleanVideoWindowInfo();
    });
}

void ZRVideoViewController::cleanVideoWindowInfo()
{
    cleanWhiteBoard();
    auto host = roomWindow();
    // The two tile windows and the share window are taken off the room window before the tiles
    // they show are released.
    RoomLeaving::dropChildWindow(host.get(), m_childWindowOne);
    RoomLeaving::dropChildWindow(host.get(), m_childWindowTwo);
    RoomLeaving::dropChildWindow(host.get(), m_shareScreenWindow);
    m_videoCanvasDic.clear();
    m_tCanvas.reset();
    m_sCanvas.reset();
    m_aCanvas.reset();
    m_recordBigCanvas.reset();
    m_recordSOneCanvas.reset();
    m_recordSTwoCanvas.reset();
    m_sharerID.clear();
    if (m_volumeSlider) {
        m_volumeSlider->removeFromSuperview();
        m_volumeSlider->setHidden(true);
    }
    if (m_videoView) {
        m_videoView->removeFromSuperview();
        // Reset so that the next lesson's videoView() builds a new view instead of reusing this
        // one.
        m_videoView.reset();
    }
    if (auto delegate = AppDelegate::shared())
        delegate->setZrVideoView(nullptr);
    // As the other rooms do: nothing of this lesson outlasts it, and the
    // room hears nothing more until the next lesson registers again.
    removeObservers();
    removeVolumeListener();
    // The account's user data is cleared before finish() marks the leave as done; the room window
    // closes last, and only if it still exists.
    QVAccount::removeUserAllInfo();
    m_leaving.finish();
    if (host)
        RoomLeaving::closeRoomWindow(*host);
}

void ZRVideoViewController::overLoadingCloseApplication()
{
    auto host = roomWindow();
    if (!host)
        return;
    // The close button's action is replaced so that closing the window asks the same question as
    // the finish button, instead of closing straight away.
    if (auto close = host->standardWindowButton(WindowButton::Close))
        close->setAction([weak = weakAs<ZRVideoViewController>()](Object&) {
            if (auto room = weak.lock())
                room->closeApplication();
        });
}

void ZRVideoViewController::closeApplication()
{
    if (m_videoView)
        finishClassEvent(*m_videoView->controlBar()->finishClassBtn());
}
