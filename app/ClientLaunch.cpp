/*
 * Builds the client's start on the shared application: layouts and the timed-message presenter are
 * registered first, then the delegate is installed, the "Main" login window is made and handed to
 * it, launching is finished and the window is brought to the front.
 */
#include "app/ClientLaunch.h"

#include "app/LayoutRegistrations.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "shell/app/AppDelegate.h"
#include "shell/login/ViewController.h"
#include "shell/messages/CustomTipsHUD.h"

std::shared_ptr<ClientLaunch> ClientLaunch::start(const std::vector<std::string>& links)
{
    auto launch = std::make_shared<ClientLaunch>();
    auto& application = platform::Application::shared();
    registerApplicationLayouts();
    CustomTipsHUD::installAsTimedMessagePresenter();

    launch->m_delegate = std::make_shared<AppDelegate>();
    application.setDelegate(launch->m_delegate);

    // The main interface resource: the login window and its controller.
    launch->m_loginWindow = platform::LayoutRegistry::shared().makeWindow("Main");
    launch->m_delegate->setWindow(launch->m_loginWindow);
    application.finishLaunching();
    launch->m_loginWindow->makeKeyAndOrderFront();

    // The links are copied into the task, so they are opened on a later turn of the main loop,
    // after launching has finished, and the caller's vector need not outlive this call.
    if (!links.empty())
        platform::dispatchMain([links] { platform::Application::shared().openURLs(links); });
    return launch;
}

std::shared_ptr<ViewController> ClientLaunch::loginController() const
{
    // Null when there is no login window or when its content controller is not a ViewController.
    return m_loginWindow ? std::dynamic_pointer_cast<ViewController>(m_loginWindow->contentViewController()) : nullptr;
}
