// The small-class room's life: the load steps, the room notifications, the
// media callbacks and the lazily made views and windows.
#include "rooms/small_class/YBViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/small_class/YBCanvas.h"
#include "rooms/common/NetworkQuality.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "rooms/small_class/YBShareLIstWindow.h"
#include "rooms/small_class/YBUserAreaView.h"
#include "rooms/small_class/YBUserBigAreaView.h"
#include "rooms/small_class/YBUserVideoStream.h"
#include "rooms/small_class/YBVideoView.h"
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
#include "shell/widgets/KWLabel.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"

#include <algorithm>

#include <cmath>

using namespace platform;

namespace {

using Handler = std::function<void(YBViewController&, const Notification&)>;

// Pairs a notification name with the room member that handles it. The one table of these drives
// both the subscription in addNotificationForViewController and the list from
// observedNotificationNames, so the two always agree.
struct ObservedNotification {
    const char* name;
    Handler handler;
};

// Wraps a member that takes the notification by reference. The member pointer is a template
// argument, so the lambda captures nothing and each entry stays a plain function object.
template<void (YBViewController::*Method)(const Notification&)>
Handler by()
{
    return [](YBViewController& room, const Notification& note) { (room.*Method)(note); };
}

// Wraps a member that takes a notification pointer by passing the address of the notification.
// These members are also called directly with nullptr, as didOfflineOfUid does, so they cannot
// count on having a notification.
template<void (YBViewController::*Method)(const Notification*)>
Handler byPointer()
{
    return [](YBViewController& room, const Notification& note) { (room.*Method)(&note); };
}

// Built once on first call as a function-local static. Its order is the order of the names
// reported and of the observers added.
const std::vector<ObservedNotification>& observedNotifications()
{
    using R = YBViewController;
    // Fifteen entries. A name added here is observed and listed without any other change.
    static const std::vector<ObservedNotification> table {
        { RoomNotificationNames::LocalVideoMute, by<&R::zrLocalVideoMute>() },
        { RoomNotificationNames::LocalVideoNoMute, by<&R::zrLocalVideoNoMute>() },
        { RoomNotificationNames::RemoteVideoMute, by<&R::zrRemoteVideoMute>() },
        { RoomNotificationNames::RemoteVideoNoMute, by<&R::zrRemoteVideoNoMute>() },
        { RoomNotificationNames::RemoteUserStartShareScreen, byPointer<&R::remoteUserStartShareScreen>() },
        { RoomNotificationNames::RemoteUserStopShareScreen, byPointer<&R::remoteUserStopShareScreen>() },
        { RoomNotificationNames::AudioMuteAll, byPointer<&R::audioMuteAll>() },
        { RoomNotificationNames::AudioUnMuteAll, byPointer<&R::audioUnMuteAll>() },
        { RoomNotificationNames::Whiteboard, by<&R::startBrush>() },
        { RoomNotificationNames::UserStreamDoubleClick, by<&R::mouseClickDouble>() },
        { RoomNotificationNames::UserStreamShutupTurnPage, by<&R::turnPageUserVideoStreamShutup>() },
        { RoomNotificationNames::UserStreamClickMute, by<&R::clickSingleRemoteMute>() },
        { RoomNotificationNames::UserOnline, by<&R::userOnlineHX>() },
        { RoomNotificationNames::UserBigStatus, byPointer<&R::userBigStatusUpdate>() },
        { RoomNotificationNames::LessonOpenedElsewhere, by<&R::lessonOpenedElsewhere>() },
    };
    // The table lives until the program ends. addNotificationForViewController relies on this,
    // because it captures each handler by reference.
    return table;
}

} // namespace

// The device menus are made once per controller; each lesson resets them in configClassInfo
// instead of making new ones.
YBViewController::YBViewController()
    : m_deviceMenus(std::make_shared<RoomDeviceMenus>())
{
}

// Drops every observer registered under this controller and any system-volume listener still held.
// The observer callbacks also lock a weak pointer, so a late callback would do nothing.
YBViewController::~YBViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    removeVolumeListener();
}

// Callbacks capture this weak pointer so that they neither keep the controller alive nor touch it
// after it is gone.
std::weak_ptr<YBViewController> YBViewController::weakSelf() { return weakAs<YBViewController>(); }

const std::vector<std::string>& YBViewController::observedNotificationNames()
{
    // Copies the names out of the handler table once; later calls return the same vector.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& entry : observedNotifications())
            all.emplace_back(entry.name);
        return all;
    }();
    return names;
}

// === Load steps

void YBViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // One controller serves every lesson of its window, so the leaving state and the newcomer
    // replies left by the previous lesson are cleared first.
    m_leaving.reset();
    m_newcomerReplies.reset();
    // The answer runs later, so it holds only a weak pointer and skips the reply if the room is
    // gone.
    m_newcomerReplies.setAnswer([weak = weakSelf()](const std::string& newcomer) {
        if (auto self = weak.lock())
            self->answerNewcomer(newcomer);
    });
    configTextInformation();
    // Must come before joinVideoChannelByAgora, because it sets m_agoraManager, m_voManager and
    // m_skManager, which the later steps dereference without checks.
    configClassInfo();
    configCanvas();
    addNotificationForViewController();
    // configUI makes m_videoView through videoView(). initLocalUserVideoView and
    // joinVideoChannelByAgora then use m_videoView directly, so this step must come before them.
    configUI();
    initLocalUserVideoView();
    joinVideoChannelByAgora();
    timer();
    // Passes the same root view to the app delegate, after configUI has made it.
    if (auto delegate = AppDelegate::shared())
        delegate->setYbVideoView(m_videoView);
    addVolumeListener();
}

void YBViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    // Computes the clock once on appearing instead of waiting for the first timer tick.
    computTime();
}

void YBViewController::viewDidAppear()
{
    ViewController::viewDidAppear();
    // The auto-hide timer for the control bar starts only once the view is on screen. The guard
    // covers a root view that has been released.
    if (m_videoView)
        m_videoView->initBarTimer();
}

void YBViewController::viewDidLayout()
{
    ViewController::viewDidLayout();
    // Runs on every layout, since the window and its close button may not exist yet at load time.
    overLoadingCloseApplication();
}

void YBViewController::viewDidDisappear()
{
    ViewController::viewDidDisappear();
    // The listener is tied to the time on screen. viewDidLoad adds it again for the next lesson.
    removeVolumeListener();
}

void YBViewController::addVolumeListener()
{
    // One listener while the lesson is on screen: one left over from a lesson
    // whose view never disappeared goes first.
    removeVolumeListener();
    // Reads the current system volume and moves the slider to it. It does this only if the
    // controller is still alive and a slider exists.
    m_volumeListener = SystemVolume::addVolumeListener([weak = weakSelf()] {
        Log::write("system volume changed");
        auto volume = SystemVolume::getSystemVolume();
        if (auto self = weak.lock(); self && self->m_volumeSlider)
            self->m_volumeSlider->setVolumeForSlider(volume);
    });
}

void YBViewController::removeVolumeListener()
{
    // 0 means no listener is held, the same test that listensToSystemVolume uses.
    if (m_volumeListener == 0)
        return;
    SystemVolume::removeVolumeListener(m_volumeListener);
    // Cleared so that a second call, from the destructor after viewDidDisappear, does nothing.
    m_volumeListener = 0;
}

void YBViewController::configTextInformation() { m_deviceMenus->configTextInformation(); }

void YBViewController::configClassInfo()
{
    m_userID = QVAccount::getUserID();
    m_agoraManager = AgoraManager::shareInstance();
    m_voManager = ZRVideoOperationManager::shareManager();
    m_skManager = QVSecretKeyManager::shareManager();
    m_hxWebIMManager = HXWebIMManager::shareInstance();
    // The operation manager is a shared instance, so tiles and state from the previous lesson are
    // cleared before this one uses it.
    m_voManager->cleanObject();
    m_deviceMenus->reset();
    m_remoteMuteMsgStatus = false;
    // Cleared first, so a lesson without key-manager data keeps zeroed times rather than the
    // previous lesson's times.
    m_lessonClock.times() = {};
    if (auto lesson = m_skManager->obj()) {
        // The clock is derived from the lesson's duration, countdown and force-close values, plus
        // the gap between the lesson's start time and the user's join time.
        m_lessonClock.times() = ClassClock::lessonTimes(lesson->duration, lesson->countdown, lesson->forceclose,
            ZRTools::computationsClassTimeDifference(lesson->start_time, QVAccount::getUserJoinClassTime()));
    }
    m_hxWebIMManager->loadCustomHtml();
}

void YBViewController::addNotificationForViewController()
{
    // The center is captured by reference here; the observers added below are keyed by this
    // controller's address.
    auto& center = NotificationCenter::defaultCenter();
    // A lesson observes each notification once, however often the room was
    // loaded before.
    removeNotificationAll();
    // Each entry gets its own observer. The callback locks the weak pointer before calling the
    // handler stored in the static table.
    for (const auto& entry : observedNotifications()) {
        center.addObserver(this, entry.name, [weak = weakSelf(), &handler = entry.handler](const Notification& note) {
            if (auto self = weak.lock())
                handler(*self, note);
        });
    }
}

void YBViewController::removeNotificationAll() { NotificationCenter::defaultCenter().removeObserver(this); }

void YBViewController::configUI()
{
    // Made on first use, then pinned to all four edges of the controller's view so that it follows
    // resizing.
    auto root = videoView();
    auto host = view();
    host->addSubview(root);
    root->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(host); });
}

void YBViewController::initLocalUserVideoView()
{
    // A type of 2 selects the show-all grid. Any other value shows the lecturer layout with the
    // strip collapsed, so the big view fills it.
    bool grid = m_voManager->ybType() == 2;
    m_videoView->showAllView()->setHidden(!grid);
    m_videoView->lecturerView()->setHidden(grid);
    if (!grid)
        m_videoView->updateUserAreaViewLayout(true);
}

void YBViewController::joinVideoChannelByAgora()
{
    // An unset user id gives an empty string here. That empty string is then used as the tile key
    // and the big user.
    auto own = ownID();
    auto tile = create<YBUserVideoStream>();
    tile->setUserID(own);
    tile->nameLabel()->setText(nameOf(own));
    // The local tile is registered in the shared tile table under the local id, so tileFor finds
    // it when the first local frame arrives.
    m_voManager->userStreamDic()[own] = tile;
    setBigUserID(own);
    // The local user starts in the big view. Video starts on the tile's canvas, and its completion
    // result is ignored.
    m_videoView->userBigAreaView()->updateLayoutForChange(tile->userCanvas(), false);
    m_agoraManager->startVideoClassModel(tile->userCanvas(), true, [](std::int64_t) { });
    // The media callbacks are installed after the video start call has been made.
    videoCallback();
}

void YBViewController::videoCallback()
{
    setupMakeCheckNetworkQuality();
    // The callbacks that reach the room capture this weak pointer; the logging-only ones capture
    // nothing.
    auto weak = weakSelf();
    m_agoraManager->setBlockDidLocalJoinedOfUid(
        [](std::uint64_t uid) { Log::write("small class: joined the channel as " + mediaUserIDText(uid)); });
    m_agoraManager->setBlockFirstLocalVideoDecodedOfUid([weak](Size size) {
        if (auto self = weak.lock())
            self->firstLocalVideoFrame(size);
    });
    m_agoraManager->setBlockFirstRemoteVideoDecodedOfUid(
        [](std::uint64_t uid, Size) { Log::write("small class: first video of " + mediaUserIDText(uid)); });
    m_agoraManager->setBlockDidJoinedOfUid([weak](std::uint64_t uid) {
        if (auto self = weak.lock())
            self->didJoinedOfUid(uid);
    });
    AgoraManager::shareInstance()->setBlockDidRejoinChannel(
        [](std::uint64_t, const std::string& channel) { Log::write("small class: rejoined " + channel); });
    m_agoraManager->setBlockDidOfflineOfUid([weak](std::uint64_t uid) {
        if (auto self = weak.lock())
            self->didOfflineOfUid(uid);
    });
    m_agoraManager->setBlockDidRemoteUserVideoMuted([weak](std::uint64_t uid, bool muted) {
        if (auto self = weak.lock())
            self->didRemoteUserVideoMuted(uid, muted);
    });
    m_agoraManager->setBlockDidRemoteMicrophoneEnabled([weak](bool muted, const std::string& uid) {
        if (auto self = weak.lock())
            self->didRemoteMicrophoneEnabled(muted, uid);
    });
}

void YBViewController::setupMakeCheckNetworkQuality()
{
    m_agoraManager->setBlockNetworkQuality([weak = weakSelf()](std::uint64_t uid, int tx, int rx) {
        if (auto self = weak.lock())
            self->networkQuality(uid, tx, rx);
    });
}

void YBViewController::overLoadingCloseApplication()
{
    auto host = window();
    // Without a window or a close button, nothing is bound.
    auto button = host ? host->standardWindowButton(WindowButton::Close) : nullptr;
    if (!button)
        return;
    // Pressing close runs closeApplication instead of closing the window.
    button->setAction([weak = weakSelf()](Object&) {
        if (auto self = weak.lock())
            self->closeApplication();
    });
}

void YBViewController::closeApplication()
{
    // Acts as a press of the control bar's finish button. Nothing happens if the root view has
    // already been released.
    if (m_videoView)
        finishClassEvent(*m_videoView->controlBar()->finishClassBtn());
}

void YBViewController::agoraUserStatusLog(const Text& meetingID, const Text& targetUID, const Text& uploadUID, std::int64_t action)
{
    QVApiModel::agoraUserStatusLog(meetingID, targetUID, uploadUID, action);
}

// === Lazily made parts

std::shared_ptr<YBVideoView> YBViewController::videoView()
{
    // The first call sizes the root view to the host's current frame and makes this controller its
    // delegate.
    if (!m_videoView)
        m_videoView = YBVideoView::initWithFrame(view()->frame(), weakAs<YBVideoViewDelegate>());
    return m_videoView;
}

std::shared_ptr<ZRShareScreenWindow> YBViewController::shareScreenWindow()
{
    // Made once and kept; existingShareScreenWindow reads it without making one.
    if (!m_shareScreenWindow)
        m_shareScreenWindow = ZRShareScreenWindow::initShareScreenTransparentWindow();
    return m_shareScreenWindow;
}

std::shared_ptr<YBShareLIstWindow> YBViewController::listWindow()
{
    // Made once, with an empty rectangle, the list's style mask and a buffered backing store.
    if (!m_listWindow)
        m_listWindow = YBShareLIstWindow::initWithContentRect(
            Rect {}, ShareListColumn::kStyleMask, BackingStore::Buffered, false);
    return m_listWindow;
}

// === Media events

void YBViewController::firstLocalVideoFrame(Size)
{
    auto own = ownID();
    // Loading ends on the local tile. The big view is updated as well when it shows the local
    // user, so the two match.
    if (auto tile = tileFor(own)) {
        tile->setIsLoading(false);
        tile->setVideoStatusType(VideoStatusType::Video);
        if (bigUserID() == own) {
            auto big = m_videoView->userBigAreaView();
            big->setIsLoading(false);
            big->setVideoStatusType(VideoStatusType::Video);
        }
    }
    // Then the local user's tile is placed and presence is logged as an Enter, with the local id
    // as both the subject and the uploader.
    createUserTopAreaVideoSteam(own);
    agoraUserStatusLog(QVAccount::getMeetingID(), own, own, static_cast<std::int64_t>(QVApiModel::PresenceAction::Enter));
}

void YBViewController::didJoinedOfUid(std::uint64_t uid)
{
    // The numeric media id becomes the text key used by the tile table and the user table.
    auto id = mediaUserIDText(uid);
    createUserTopAreaVideoSteam(id);
    auto tile = tileFor(id);
    // If no tile exists after the create call, the remote video is not bound and no presence is
    // logged.
    if (!tile)
        return;
    m_agoraManager->setRemoteVideoCanvas(uid, tile->userCanvas());
    if (isTeacher(id))
        m_agoraManager->updateVideoCanvas(id, false, false);
    // Presence is reported for the lesson's own participants only.
    if (m_skManager->userInfoDic().contains(id))
        agoraUserStatusLog(QVAccount::getMeetingID(), id, m_userID, static_cast<std::int64_t>(QVApiModel::PresenceAction::Enter));
}

void YBViewController::didOfflineOfUid(std::uint64_t uid)
{
    auto id = mediaUserIDText(uid);
    // The stored ids name the participant only as exactly his text, never
    // as a look-alike ("02010" is not 2010).
    if (m_sharerID == id && m_sharerID != m_userID)
        remoteUserStopShareScreen(nullptr);
    if (m_skManager->teacher_id() == id && m_remoteMuteMsgStatus)
        audioUnMuteAll(nullptr);
    userLeaveClass(id);
    if (m_skManager->userInfoDic().contains(id))
        agoraUserStatusLog(QVAccount::getMeetingID(), id, m_userID, static_cast<std::int64_t>(QVApiModel::PresenceAction::Exit));
}

void YBViewController::didRemoteUserVideoMuted(std::uint64_t uid, bool muted)
{
    auto id = mediaUserIDText(uid);
    auto tile = tileFor(id);
    // Users who are not online, users without a tile and a released root view are ignored.
    if (!isOnline(id) || !tile || !m_videoView)
        return;
    tile->setRemoteVideoStatus(muted);
    // When the muted user is the one in the big view, the big view mirrors the tile's state.
    if (bigUserID() == id) {
        tile->setHostStatus(true);
        m_videoView->userBigAreaView()->setRemoteVideoStatus(muted);
    }
}

void YBViewController::didRemoteMicrophoneEnabled(bool muted, const std::string& uid)
{
    // This callback already gives the id as text, so no conversion is needed.
    if (auto tile = tileFor(uid))
        tile->setIsMuteAudio(muted);
}

int YBViewController::combinedNetworkQuality(int tx, int rx) { return NetworkQuality::combined(tx, rx); }

void YBViewController::networkQuality(std::uint64_t uid, int tx, int rx)
{
    auto quality = combinedNetworkQuality(tx, rx);
    // A uid of 0 reports the local user's own quality.
    auto id = uid == 0 ? ownID() : mediaUserIDText(uid);
    // A user shown in the big view has both the big view and the tile updated.
    if (m_videoView && bigUserID() == id)
        m_videoView->userBigAreaView()->setNetworkQuality(quality);
    if (auto tile = tileFor(id))
        tile->setNetworkQuality(quality);
}

// === Helpers

std::shared_ptr<YBUserVideoStream> YBViewController::tileFor(const std::string& userID) const
{
    // Null until configClassInfo has set the manager.
    if (!m_voManager)
        return nullptr;
    const auto& tiles = m_voManager->userStreamDic();
    auto found = tiles.find(userID);
    // An entry that is not a YBUserVideoStream also gives null.
    return found == tiles.end() ? nullptr : std::dynamic_pointer_cast<YBUserVideoStream>(found->second);
}

std::string YBViewController::nameOf(const std::string& userID) const
{
    const auto& table = m_skManager->userInfoDic();
    auto found = table.find(userID);
    // An unknown user, or a user without a name, gives an empty string.
    return found == table.end() ? std::string() : found->second.name.value_or(std::string());
}

bool YBViewController::isOnline(const std::string& userID) const
{
    const auto& online = m_voManager->onlineUsers();
    // A linear search of the online list.
    return std::find(online.begin(), online.end(), userID) != online.end();
}

bool YBViewController::isTeacher(const std::string& userID) const
{
    auto teacher = m_skManager->teacher_id();
    // A missing or empty teacher id matches nobody, so an empty user id never counts as the
    // teacher.
    return teacher && !teacher->empty() && *teacher == userID;
}

YBViewController::Text YBViewController::bigUserID() const
{
    // With no root view this gives nullopt, which compares unequal to every id.
    if (!m_videoView)
        return std::nullopt;
    return m_videoView->userBigAreaView()->userId();
}

void YBViewController::setBigUserID(const std::string& userID)
{
    // The strip is told as well, so that it knows which user the big view shows.
    m_videoView->userBigAreaView()->setUserId(userID);
    m_videoView->userAreaView()->setUserBigID(userID);
}

HXCMDMsgModel YBViewController::command(const std::string& action, const Text& activeGroup) const
{
    HXCMDMsgModel message;
    message.action = action;
    message.activeGroup = activeGroup;
    // The sender is always the logged-in account at the time of the call, whatever m_userID holds.
    message.msgSender = QVAccount::getUserID();
    return message;
}

void YBViewController::sendCommand(const std::string& action, const Text& activeGroup)
{
    m_hxWebIMManager->sendCMDMessage(command(action, activeGroup));
}

void YBViewController::hideVolumeSlider()
{
    if (m_volumeSlider)
        m_volumeSlider->setHidden(true);
}

void YBViewController::closePopView()
{
    hideVolumeSlider();
    // Closing the volume panel also clears the flag on the root view that says a pop view is open.
    if (m_videoView)
        m_videoView->setHasPopView(false);
}

bool YBViewController::localUserShares() const
{
    // Read from the room's own record: a received message rewrites the
    // stored sharer before the room hears of it.
    return m_voManager && ::localUserShares(*m_voManager, m_sharerID, m_userID);
}
