#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowDelegate.h"
#include "shell/app/LessonLinkHandler.h"
#include "shell/login/LoginDelegate.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Window;
class WindowController;
} // namespace platform

class LoginView;

// The login window's controller. At load it fetches the configuration (the
// window waits for it) and learns whether an update is offered; each time
// the window shows it prompts for that update. A join, typed or from a
// launch link, runs the login road: code login, lesson access, and the
// hand-over to the classroom window, or, after a failure, the panel usable
// again three seconds later.
class ViewController : public platform::ViewController,
                       public platform::WindowDelegate,
                       public LoginDelegate,
                       public LessonLinkHandler {
public:
    // The update offer of the configuration.
    enum UpdateStatus : std::int64_t { NoUpdate = 0, OptionalUpdate = 1, RequiredUpdate = 2 };

    ViewController() = default;

    // The panel, made on first use.
    std::shared_ptr<LoginView> loginView();

    const std::optional<std::string>& lessonCode() const { return m_lessonCode; }
    std::int64_t unKnowTime() const { return m_unKnowTime; }
    std::int64_t updataStatus() const { return m_updataStatus; }
    const std::optional<std::string>& updateVersionMsg() const { return m_updateVersionMsg; }
    const std::optional<std::string>& updateVersionUrl() const { return m_updateVersionUrl; }
    // The classroom window's controller: made at the first hand-over, reused after.
    const std::shared_ptr<platform::WindowController>& crVideoWC() const { return m_crVideoWC; }
    // Controllers of the small-class and one-to-one windows; the login road
    // hands every lesson to the classroom, so nothing sets them.
    const std::shared_ptr<platform::WindowController>& zrVideoWC() const { return m_zrVideoWC; }
    const std::shared_ptr<platform::WindowController>& ybVideoWC() const { return m_ybVideoWC; }

    // --- life
    void viewDidLoad() override;
    void setRepresentedObject(std::shared_ptr<void> object) override { platform::ViewController::setRepresentedObject(std::move(object)); }
    void viewDidAppear() override;

    // --- start-up
    void configUI();
    void getAppConfig();
    void handleAppConfigDone();
    void popTipsUpdataInfo();

    // --- the login road
    void joinClass(const std::string& code) override;
    void getUserInfoByCode(const std::optional<std::string>& code);
    void getMeetingInfoById();
    void goToVideoVc();
    void removeToast();
    void changeLoginButtonStatus();
    void startOverlay(const std::string& text);
    void handleOverlayTimer(platform::Timer& timer);
    void handleUrls(const std::vector<std::string>& urls) override;

    // --- the network probe (nothing in the road starts it)
    void checkNetworkForClass();
    void popAlertNetCheckResult();

    // --- the login window
    // Hides the window and ends the program.
    bool windowShouldClose(platform::Window& window) override;
    void windowDidEnterFullScreen(platform::Window& window) override;
    void windowDidExitFullScreen(platform::Window& window) override;

private:
    std::weak_ptr<ViewController> weakSelf() { return weakAs<ViewController>(); }
    // Whether the classroom window opened by the last hand-over is on screen.
    bool isRoomOpen() const;
    void setLoginStatus(std::int32_t status);

    std::shared_ptr<LoginView> m_loginView;
    std::optional<std::string> m_lessonCode;
    std::int64_t m_unKnowTime { 0 };
    std::int64_t m_updataStatus { NoUpdate };
    std::optional<std::string> m_updateVersionMsg;
    std::optional<std::string> m_updateVersionUrl;
    std::shared_ptr<platform::WindowController> m_crVideoWC;
    std::shared_ptr<platform::WindowController> m_zrVideoWC;
    std::shared_ptr<platform::WindowController> m_ybVideoWC;
    std::shared_ptr<platform::Timer> m_overlayTimer;
};
