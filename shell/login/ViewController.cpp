/*
 * Runs the login window: it builds the panel, reads the app configuration and any update prompt,
 * and takes a lesson code through login, room access and checks to the classroom window. joinClass
 * is reached from the panel's delegate call or from a browser link in handleUrls. It marks the
 * panel Busy and chains loginSystem, userAccessClassRoom and goToVideoVc through callbacks that
 * hold the controller only weakly. Each failure goes through removeToast, which clears toasts and
 * sets the panel Usable again after 3 seconds; startOverlay adds a timed message and its own
 * 3-second timer to the same end.
 */
#include "shell/login/ViewController.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "platform/ui/Workspace.h"
#include "services/account/LessonServers.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/QVApiModel.h"
#include "services/api/TimedMessage.h"
#include "services/realtime/AgoraManager.h"
#include "services/roomstate/CROperationManager.h"
#include "services/roomstate/ZRVideoOperationManager.h"
#include "services/util/ZRTools.h"
#include "shell/app/AppDelegate.h"
#include "shell/app/LessonLink.h"
#include "shell/login/LoginView.h"
#include "shell/messages/ToastUtils.h"

using platform::Log;
using platform::localized;

namespace {

// How long a failed attempt keeps the panel busy, and the message with it.
constexpr double kFailureSeconds = 3.0;
// Unknown probe outcomes in a row before the probe gives up.
constexpr std::int64_t kUnknownProbeLimit = 6;

// True only for a present, non-empty string.
bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

} // namespace

// === Panel and life

std::shared_ptr<LoginView> ViewController::loginView()
{
    // The panel is made once, on first use, with the view's frame when the view is already loaded.
    if (!m_loginView) {
        platform::Rect frame = isViewLoaded() ? view()->frame() : platform::Rect {};
        m_loginView = platform::create<LoginView>(frame);
        m_loginView->setDelegate(weakSelf());
        // The panel starts fully disabled until the configuration arrives.
        m_loginView->setLoginStatus(LoginView::AllDisabled);
    }
    return m_loginView;
}

void ViewController::setLoginStatus(std::int32_t status) { loginView()->setLoginStatus(status); }

void ViewController::viewDidLoad()
{
    platform::ViewController::viewDidLoad();
    configUI();
    // configUI runs first so the panel is in place when handleAppConfigDone changes its state.
    getAppConfig();
}

void ViewController::configUI()
{
    auto host = view();
    auto panel = loginView();
    host->addSubview(panel);
    panel->makeConstraints([&](platform::ConstraintMaker& make) { make.edges().equalTo(host); });
}

void ViewController::viewDidAppear()
{
    platform::ViewController::viewDidAppear();
    auto host = window();
    // The window can be absent; the title, colour and delegate are then skipped, but the update
    // prompt still runs.
    if (host) {
        host->setTitle(localized("WINDOW_TITLE_QUORIVALE"));
        host->setBackgroundColor(platform::Color::grey(0.2667));
        host->setDelegate(weakSelf());
        if (auto delegate = AppDelegate::shared())
            delegate->setRootUserWindow(host);
    }
    popTipsUpdataInfo();
}

// === Start-up: configuration and the update prompt

void ViewController::getAppConfig()
{
    auto weak = weakSelf();
    // The request is synchronous: the window waits for the configuration.
    QVApiModel::initConfigGet([weak](bool succeeded, std::optional<QVSetConfigData> config) {
        auto self = weak.lock();
        if (!self)
            return;
        std::int64_t update = NoUpdate;
        // A failed request, no configuration or no app section all count as NoUpdate.
        if (succeeded && config && config->app)
            update = platform::leadingInt64(config->app->update.value_or(""));
        if (update == OptionalUpdate || update == RequiredUpdate) {
            self->m_updateVersionMsg = config->app->updateMsg;
            self->m_updataStatus = update;
            self->m_updateVersionUrl = config->app->updateUrl;
        } else {
            self->m_updateVersionMsg = "";
            self->m_updateVersionUrl = "";
            self->m_updataStatus = NoUpdate;
        }
        self->handleAppConfigDone();
    });
}

void ViewController::handleAppConfigDone()
{
    // Only a panel with no lesson code yet is made usable for typing; once a code has been set,
    // the state is left alone.
    if (platform::isMissingOptionalText(m_lessonCode))
        setLoginStatus(LoginView::CodeOnly);
}

void ViewController::popTipsUpdataInfo()
{
    // Only the accept path clears m_updataStatus, so an optional update that is not accepted is
    // offered again at the next viewDidAppear.
    if (m_updataStatus != OptionalUpdate && m_updataStatus != RequiredUpdate)
        return;
    auto weak = weakSelf();
    auto accept = [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_updataStatus = NoUpdate;
        std::string address = self->m_updateVersionUrl.value_or("");
        // The workspace opens only http and https addresses.
        if (!platform::Workspace::shared().openURL(address))
            Log::write("update: the update address was not opened");
        auto delegate = AppDelegate::shared();
        // The window stored with the app delegate is preferred; with neither window, the app is
        // ended directly.
        auto loginWindow = delegate && delegate->rootUserWindow() ? delegate->rootUserWindow() : self->window();
        if (loginWindow)
            self->windowShouldClose(*loginWindow);
        else
            platform::Application::shared().terminate(0);
    };
    // A required update gets an empty cancel title instead of the localized cancel label.
    std::optional<std::string> cancelTitle
        = m_updataStatus == OptionalUpdate ? std::optional<std::string>(localized("ALERT_BUTTON_CANCEL")) : "";
    ZRTools::alertMsg(m_updateVersionMsg.value_or(""), localized("ALERT_UPDATE_TITLE"), localized("ALERT_BUTTON_OK"),
        view(), cancelTitle, accept, [] { });
}

bool ViewController::windowShouldClose(platform::Window& window)
{
    // The stored values are saved as they are written; nothing is left to save.
    window.orderOut();
    platform::Application::shared().terminate(0);
    // Returning false keeps the window from closing by itself; it is hidden and the app ended
    // instead.
    return false;
}

void ViewController::windowDidEnterFullScreen(platform::Window&)
{
    // The full-screen state is kept in the shared video manager, where other code can read it.
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(true);
    Log::write("login window entered full screen");
}

void ViewController::windowDidExitFullScreen(platform::Window&)
{
    ZRVideoOperationManager::shareManager()->setCurrentEnterFullScreen(false);
    Log::write("login window left full screen");
}

// === The login road

void ViewController::joinClass(const std::string& code)
{
    // A later screen share picks the screen the join button was pressed on.
    auto state = CROperationManager::shareManager();
    const auto& press = state->eventMouseClick();
    // With no press recorded, as when the join came from handleUrls, point (0, 0) of the window is
    // converted instead.
    platform::Point inWindow = press ? press->locationInWindow() : platform::Point {};
    if (auto host = window())
        state->setAtScreenPointForShareBtn(host->convertPointToScreen(inWindow));

    m_lessonCode = code;
    ToastUtils::showToast(localized("TOAST_MSG_TEST_NETWORK_QUALITY"), true);
    // Busy disables the field and join button and starts the spinner until a failure path or the
    // room takes over.
    setLoginStatus(LoginView::Busy);
    getUserInfoByCode(m_lessonCode);
}

void ViewController::getUserInfoByCode(const std::optional<std::string>& code)
{
    // Set again here because the road can also start at this method.
    setLoginStatus(LoginView::Busy);
    auto weak = weakSelf();
    QVApiModel::loginSystem(code, [weak](bool succeeded) {
        auto self = weak.lock();
        if (!self)
            return;
        // On failure, the panel comes back Usable 3 seconds later through removeToast.
        succeeded ? self->getMeetingInfoById() : self->removeToast();
    });
}

void ViewController::getMeetingInfoById()
{
    auto weak = weakSelf();
    QVApiModel::userAccessClassRoom(QVAccount::getMeetingID(), [weak](bool succeeded, std::shared_ptr<QVClassDataModel>) {
        auto self = weak.lock();
        if (!self)
            return;
        if (!succeeded) {
            self->removeToast();
            return;
        }
        auto keys = QVSecretKeyManager::shareManager();
        // Both the channel name and the key must be non-empty; otherwise the overlay explains the
        // failure and the panel returns after 3 seconds.
        if (hasText(keys->channelName()) && hasText(keys->channelKey())) {
            self->goToVideoVc();
            return;
        }
        self->startOverlay(localized("OVERLAY_MSG_UNEXPECTED_DATA"));
        self->removeToast();
    });
}

void ViewController::goToVideoVc()
{
    // A part of this client the lesson needs that does not load ends the
    // join here, plainly, rather than in a room cut off from the others.
    if (auto problem = LessonServers::backendProblem()) {
        Log::write("login: the lesson cannot be joined, a part of this client does not load: " + *problem);
        startOverlay(platform::localizedFormat("OVERLAY_MSG_CLIENT_PART_MISSING", { *problem }));
        removeToast();
        return;
    }
    removeToast();
    // Reset so that a later probe starts counting unknown outcomes from 1.
    m_unKnowTime = 1;
    auto loginWindow = window();
    if (auto delegate = AppDelegate::shared())
        delegate->setRootUserWindow(loginWindow);
    // A window controller from an earlier join is reused and its windowDidLoad run again;
    // otherwise one is loaded from the layout.
    if (m_crVideoWC)
        m_crVideoWC->windowDidLoad();
    else
        m_crVideoWC = platform::WindowController::fromLayout("CRWindowController");
    auto roomWindow = m_crVideoWC ? m_crVideoWC->window() : nullptr;
    // removeToast has already run, so the panel leaves Busy after 3 seconds and the user can try
    // again.
    if (!roomWindow) {
        Log::write("login: no classroom window could be made; the panel returns");
        return;
    }
    roomWindow->makeKeyAndOrderFront();
    if (loginWindow)
        loginWindow->orderOut();
}

void ViewController::removeToast()
{
    Log::write("login: toasts removed, the panel is usable again in 3 s");
    ToastUtils::removeAllToasts();
    auto weak = weakSelf();
    // The weak pointer makes the delayed call do nothing once the controller is gone.
    platform::dispatchAfter(kFailureSeconds, [weak] {
        if (auto self = weak.lock())
            self->changeLoginButtonStatus();
    });
}

void ViewController::changeLoginButtonStatus() { setLoginStatus(LoginView::Usable); }

void ViewController::startOverlay(const std::string& text)
{
    // The reason is shown while the panel waits, so the failure is not silent.
    TimedMessage::show(text, kFailureSeconds);
    m_overlayTimer = platform::Timer::scheduled<ViewController>(kFailureSeconds, false, weakSelf(),
        [](ViewController& self, platform::Timer& timer) { self.handleOverlayTimer(timer); });
}

void ViewController::handleOverlayTimer(platform::Timer&) { setLoginStatus(LoginView::Usable); }

bool ViewController::isRoomOpen() const
{
    // The room window is asked for only once the controller reports it loaded.
    return m_crVideoWC && m_crVideoWC->isWindowLoaded() && m_crVideoWC->window()->isVisible();
}

void ViewController::handleUrls(const std::vector<std::string>& urls)
{
    if (urls.empty())
        return;
    // Only the first link is used; the rest are ignored.
    const std::string& link = urls.front();
    // A second join would run two roads at once or pull the user out of a lesson.
    if (loginView()->loginStatus() == LoginView::Busy) {
        Log::write("Url from browser:" + LessonLink::forLog(link) + " ignored: a login is under way");
        return;
    }
    if (isRoomOpen()) {
        Log::write("Url from browser:" + LessonLink::forLog(link) + " ignored: a lesson room is open");
        return;
    }
    auto code = LessonLink::lessonCode(link);
    if (!code) {
        Log::write("Url from browser:" + LessonLink::forLog(link) + " carries no usable lesson code; nothing joined");
        return;
    }
    Log::write("Url from browser:" + LessonLink::forLog(link) + " Parsed code:" + platform::redacted(*code));
    auto panel = loginView();
    panel->setLatestLessonCode(*code);
    // Calls the join handler directly, so the code is neither filtered nor blocked by the join
    // button's enabled state; it reaches joinClass through the delegate.
    panel->buttonLoginClicked(*panel);
}

// === Network probe

void ViewController::checkNetworkForClass()
{
    auto weak = weakSelf();
    AgoraManager::shareInstance()->networkStautsSupportLesson(
        [weak](int) {
            if (auto self = weak.lock())
                self->goToVideoVc();
        },
        [weak](int) {
            if (auto self = weak.lock()) {
                self->removeToast();
                self->setLoginStatus(LoginView::CodeOnly);
                self->popAlertNetCheckResult();
            }
        },
        [weak](int) {
            auto self = weak.lock();
            if (!self)
                return;
            Log::write("network probe: unknown outcome " + std::to_string(self->m_unKnowTime));
            // Worked: starting from 1, the first unknown outcome logs 1 and retries at 2; the
            // fifth logs 5, reaches 6 and gives up.
            if (++self->m_unKnowTime < kUnknownProbeLimit) {
                self->checkNetworkForClass();
                return;
            }
            Log::write("network probe: giving up after " + std::to_string(self->m_unKnowTime) + " unknown outcomes");
            self->removeToast();
            // CodeOnly holds only until the removeToast above sets Usable 3 seconds later.
            self->setLoginStatus(LoginView::CodeOnly);
            self->popAlertNetCheckResult();
        });
}

void ViewController::popAlertNetCheckResult()
{
    auto weak = weakSelf();
    // The confirm button joins anyway despite the poor network; the second button, labelled with
    // ALERT_BUTTON_OK, takes the cancel path.
    ZRTools::alertMsg(
        "", localized("OVERLAY_MSG_NETWORK_QUALITY_DISSATISFY"), localized("LOGIN_VIEW_BUTTON_JOIN_CLASS"), view(),
        localized("ALERT_BUTTON_OK"),
        [weak] {
            if (auto self = weak.lock())
                self->goToVideoVc();
        },
        [weak] {
            if (auto self = weak.lock()) {
                self->removeToast();
                // The removeToast call just above sets Usable 3 seconds later, replacing this
                // state.
                self->setLoginStatus(LoginView::UsableAfterPrompt);
                self->m_unKnowTime = 1;
            }
        });
}
