/*
 * Drives one classroom lesson in its window. The load step reads the account and the lesson,
 * builds the video area, registers the room notifications, starts the media service and the clock,
 * and installs a system-volume listener. Notifications reach member handlers through one table of
 * name and member-pointer pairs, and each handler is called through a weak reference, so a freed
 * controller ignores them. The video area, the share overlay and the share-list window are made on
 * first use and kept in members. The device menus outlive the lesson, while the shared managers
 * are cleared for each one.
 */
#include "rooms/classroom/CRViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "rooms/classroom/CRShareListWindow.h"
#include "rooms/classroom/CRUserVideoStream.h"
#include "rooms/classroom/CRView.h"
#include "rooms/classroom/YBControlBar.h"
#include "rooms/classroom/ZRShareScreenWindow.h"
#include "rooms/common/LocalShare.h"
#include "rooms/common/RoomDeviceMenus.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/realtime/AgoraManager.h"
#include "services/realtime/AgoraRtmManager.h"
#include "services/realtime/RoomNotificationNames.h"
#include "services/roomstate/CROperationManager.h"
#include "services/util/SystemVolume.h"
#include "services/util/ZRTools.h"
#include "shell/app/AppDelegate.h"
#include "shell/widgets/ZRBaseButton.h"
#include "shell/widgets/ZRSliderView.h"

#include <cmath>

using namespace platform;

namespace {

using Handler = void (CRViewController::*)(const Notification&);

// One notification name paired with its handling member; one table drives registering,
// unregistering and the name list, so the three always agree.
struct ObservedNotification {
    const char* name;
    Handler handler;
};

const std::vector<ObservedNotification>& observedNotifications()
{
    // Built once, on the first call, as a function-local static.
    static const std::vector<ObservedNotification> table {
        { RoomNotificationNames::LocalVideoMute, &CRViewController::zrLocalVideoMute },
        { RoomNotificationNames::LocalVideoNoMute, &CRViewController::zrLocalVideoNoMute },
        { RoomNotificationNames::RemoteVideoMute, &CRViewController::zrRemoteVideoMute },
        { RoomNotificationNames::RemoteVideoNoMute, &CRViewController::zrRemoteVideoNoMute },
        { RoomNotificationNames::RemoteUserStartShareScreen, &CRViewController::remoteUserStartShareScreen },
        { RoomNotificationNames::RemoteUserStopShareScreen, &CRViewController::remoteUserStopShareScreen },
        { RoomNotificationNames::AudioMuteAll, &CRViewController::audioMuteAll },
        { RoomNotificationNames::AudioUnMuteAll, &CRViewController::audioUnMuteAll },
        { RoomNotificationNames::Whiteboard, &CRViewController::startBrush },
        { RoomNotificationNames::UserStreamDoubleClick, &CRViewController::mouseClickDouble },
        { RoomNotificationNames::UserStreamClickMute, &CRViewController::clickSingleRemoteMute },
        { RoomNotificationNames::UserOnline, &CRViewController::userOnlineHX },
        { RoomNotificationNames::UserBigStatus, &CRViewController::userBigStatusUpdate },
        { RoomNotificationNames::LessonOpenedElsewhere, &CRViewController::lessonOpenedElsewhere },
    };
    return table;
}

} // namespace

std::weak_ptr<CRViewController> CRViewController::weakSelf() { return weakAs<CRViewController>(); }

const std::vector<std::string>& CRViewController::observedNotificationNames()
{
    // The names in table order, collected once from the same table.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& entry : observedNotifications())
            all.emplace_back(entry.name);
        return all;
    }();
    return names;
}

// === Load step

void CRViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    // Leaving state and newcomer replies start fresh here, because this load step runs again for
    // each lesson the controller serves.
    m_leaving.reset();
    m_newcomerReplies.reset();
    // The answer holds the controller weakly, and an empty newcomer id is passed on as no id
    // rather than as an empty string.
    m_newcomerReplies.setAnswer([weak = weakSelf()](const std::string& newcomer) {
        if (auto self = weak.lock())
            self->answerNewcomer(newcomer.empty() ? Text {} : Text { newcomer });
    });
    // The order matters: configClassInfo uses the menus made by configTextInformation,
    // configCanvas reads the lesson found by configClassInfo, configUI makes the area the tiles go
    // into, and joining the channel needs those tiles and the user id.
    configTextInformation();
    configClassInfo();
    addNotificationForViewController();
    configUI();
    configCanvas();
    initLocalUserVideoView();
    joinVideoChannelByAgora();
    timer();
    if (auto delegate = AppDelegate::shared())
        delegate->setCrView(m_videoView);
    // One listener while the lesson is on screen: one left over from a lesson
    // whose view never disappeared goes first.
    removeVolumeListener();
    auto weak = weakSelf();
    // The returned id is kept so the listener can be removed later; the callback updates the
    // slider only once the volume panel exists.
    m_volumeListener = SystemVolume::addVolumeListener([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        Log::write("system volume changed");
        if (self->m_volumeSlider)
            self->m_volumeSlider->setVolumeForSlider(SystemVolume::getSystemVolume());
    });
}

void CRViewController::viewWillAppear()
{
    ViewController::viewWillAppear();
    computTime();
}

void CRViewController::viewDidLayout()
{
    ViewController::viewDidLayout();
    // This runs on every layout pass, so the close button's action is set again each time.
    overLoadingCloseApplication();
}

void CRViewController::viewDidDisappear()
{
    ViewController::viewDidDisappear();
    // The listener leaves with the view; viewDidLoad's removal covers a view that never
    // disappeared.
    removeVolumeListener();
}

void CRViewController::removeVolumeListener()
{
    // 0 marks no listener, so a second call does nothing.
    if (m_volumeListener == 0)
        return;
    // From the device it was added to, whichever is the default now.
    SystemVolume::removeVolumeListener(m_volumeListener);
    m_volumeListener = 0;
}

void CRViewController::configTextInformation()
{
    // The menus outlive the lesson; their texts are read again for each.
    if (!m_deviceMenus)
        m_deviceMenus = std::make_shared<RoomDeviceMenus>();
    // The menus are made once; configClassInfo resets their state for each lesson.
    m_deviceMenus->configTextInformation();
}

const std::string& CRViewController::micphoneTitle() const { return m_deviceMenus->micphoneTitle(); }
const std::string& CRViewController::recordingTitle() const { return m_deviceMenus->recordingTitle(); }
const std::string& CRViewController::captureTitle() const { return m_deviceMenus->captureTitle(); }
const std::string& CRViewController::mirrorTitle() const { return m_deviceMenus->mirrorTitle(); }
const std::string& CRViewController::enableMirrorTitle() const { return m_deviceMenus->enableMirrorTitle(); }
const std::string& CRViewController::disableMirrorTitle() const { return m_deviceMenus->disableMirrorTitle(); }

void CRViewController::configClassInfo()
{
    m_userID = QVAccount::getUserID();
    m_agoraManager = AgoraManager::shareInstance();
    m_voManager = CROperationManager::shareManager();
    m_rtmManager = AgoraRtmManager::shareInstance();
    m_skManager = QVSecretKeyManager::shareManager();
    // The managers are shared instances reused across lessons: the operation manager, the menus
    // and the remote sharer are cleared before the new lesson's values are read.
    m_voManager->cleanObject();
    m_deviceMenus->reset();
    m_remoteSharerID.reset();
    m_muteAllSender = QVAccount::getMuteAllUserID();
    // Without a lesson object, the clock times stay zeroed.
    m_lessonClock.times() = {};
    if (auto lesson = m_skManager->obj()) {
        // The times come from the lesson's duration, countdown and forced close, shifted by the
        // gap between the lesson's start and the user's join time.
        m_lessonClock.times() = ClassClock::lessonTimes(lesson->duration, lesson->countdown, lesson->forceclose,
            ZRTools::computationsClassTimeDifference(lesson->start_time, QVAccount::getUserJoinClassTime()));
    }
}

void CRViewController::addNotificationForViewController()
{
    auto& center = NotificationCenter::defaultCenter();
    // Never twice for one lesson: a handler runs once per notification.
    center.removeObserver(this);
    auto weak = weakSelf();
    for (const auto& entry : observedNotifications()) {
        // Each closure holds the controller weakly and calls the table's member through the
        // pointer-to-member.
        center.addObserver(this, entry.name, [weak, handler = entry.handler](const Notification& notification) {
            if (auto self = weak.lock())
                ((*self).*handler)(notification);
        });
    }
}

void CRViewController::removeNotificationAll()
{
    auto& center = NotificationCenter::defaultCenter();
    // Only the table's names are removed, one at a time.
    for (const auto& entry : observedNotifications())
        center.removeObserver(this, entry.name);
}

void CRViewController::configUI()
{
    // videoView makes the area on first use, so this is where it is created and attached.
    auto area = videoView();
    auto host = view();
    host->addSubview(area);
    area->makeConstraints([&](ConstraintMaker& make) {
        // The area is pinned to all four edges of the host view.
        make.top().equalTo(host).offset(0);
        make.bottom().left().right().equalTo(host);
    });
}

void CRViewController::configCanvas()
{
    auto lesson = m_skManager->obj();
    // With no lesson object the list is empty, and no tiles are made.
    videoView()->initUserViewStream(lesson ? lesson->user_list : std::vector<ZRUserInfoModel> {});
}

std::shared_ptr<CRView> CRViewController::videoView()
{
    if (!m_videoView)
        m_videoView = CRView::initWithFrame(view()->frame(), sharedAs<CRViewController>());
    return m_videoView;
}

std::shared_ptr<ZRShareScreenWindow> CRViewController::shareScreenWindow()
{
    if (!m_shareScreenWindow)
        m_shareScreenWindow = ZRShareScreenWindow::initShareScreenTransparentWindow();
    return m_shareScreenWindow;
}

std::shared_ptr<CRShareListWindow> CRViewController::listWindow()
{
    if (!m_listWindow)
        m_listWindow = create<CRShareListWindow>(Rect {}, 32771u, BackingStore::Buffered, false);
    return m_listWindow;
}

void CRViewController::joinVideoChannelByAgora()
{
    // The local user is set as lecturer before the media service starts.
    m_voManager->setLecturerID(m_userID);
    auto ownTile = std::dynamic_pointer_cast<CRUserVideoStream>(tileViewFor(m_userID.value_or("")));
    std::shared_ptr<View> ownStream;
    if (ownTile) {
        auto area = m_videoView;
        // The own tile is made to fill the whole area, and its stream view is given to the media
        // service.
        ownTile->makeConstraints([&](ConstraintMaker& make) { make.edges().equalTo(area); });
        ownStream = ownTile->streamView();
    }
    // Without an own tile, the media service gets a null local view; the start callback's result
    // is ignored.
    m_agoraManager->startVideoClassModel(ownStream, true, [](std::int64_t) { });
    videoCallback();
}

std::shared_ptr<View> CRViewController::tileViewFor(const std::string& userID) const
{
    auto& tiles = m_voManager->userStreamDic();
    auto found = tiles.find(userID);
    // Null when the operation manager has no tile for the id.
    return found == tiles.end() ? nullptr : found->second;
}

void CRViewController::overLoadingCloseApplication()
{
    auto host = window();
    auto button = host ? host->standardWindowButton(WindowButton::Close) : nullptr;
    // With no window or no close button, nothing is bound; the next layout pass tries again.
    if (!button)
        return;
    auto weak = weakSelf();
    // The button holds the controller only weakly.
    button->setAction([weak](Object&) {
        if (auto self = weak.lock())
            self->closeApplication();
    });
}

void CRViewController::closeApplication()
{
    Log::write("classroom: the window's close button asks to leave");
    // Closing takes the same path as the bar's finish button, with that button as the sender;
    // nothing happens when there is no area.
    if (auto area = m_videoView)
        finishClassEvent(*area->controlBar()->finishClassBtn());
}

// === Video area

void CRViewController::hideVolumeSlider()
{
    if (m_volumeSlider)
        m_volumeSlider->setHidden(true);
}

void CRViewController::clickBigView()
{
    hideVolumeSlider();
    // Clearing the pop-view flag lets the control bar hide itself again.
    if (m_videoView)
        m_videoView->setHasPopView(false);
}

// Whenever the bar hides, the volume panel hides with it.
void CRViewController::hiddenControlBar() { hideVolumeSlider(); }

void CRViewController::modifyLecturerLocalLayout()
{
    if (m_videoView)
        m_videoView->updateUserStreamLecturerLayout();
}

void CRViewController::modifyShowAllLocalLayout()
{
    if (m_videoView)
        m_videoView->updateUserStreamShowAllLayout();
}

CRViewController::Text CRViewController::sharerRecord() const
{
    // A remote sharer takes precedence. For example, with no remote sharer and class status 2 this
    // gives the local user's id; any other status gives nobody.
    if (m_remoteSharerID)
        return m_remoteSharerID;
    // A share runs and nobody else's: the local user's.
    return m_voManager && m_voManager->classStatusType() == 2 ? m_userID : Text {};
}

// Reports false when there is no operation manager.
bool CRViewController::localUserShares() const
{
    // Read from the room's own record: a received message rewrites the
    // stored sharer before the room hears of it.
    return m_voManager && ::localUserShares(*m_voManager, sharerRecord(), m_userID);
}
