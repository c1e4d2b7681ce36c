/*
 * Shows a lesson window with a centred line of text naming the lesson's channel and the joined
 * user. windowDidLoad builds the label once and refreshes its text on every load, taking it from
 * lessonText. windowShouldClose clears the stored user info, hides the window rather than closing
 * it, and brings the login's root window forward.
 */
#include "rooms/classroom/PlaceholderRoomWindowController.h"

#include "platform/foundation/Color.h"
#include "platform/foundation/Log.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "shell/app/AppDelegate.h"

void PlaceholderRoomWindowController::windowDidLoad()
{
    platform::WindowController::windowDidLoad();
    auto host = window();
    // The controller is its own window's delegate, so windowShouldClose below receives the close
    // request.
    host->setDelegate(std::dynamic_pointer_cast<platform::WindowDelegate>(sharedAs<platform::WindowController>()));
    host->setBackgroundColor(platform::Color::black());
    // The label is built and constrained only on the first load; later loads only replace its
    // text.
    if (!m_lessonLabel) {
        m_lessonLabel = platform::TextField::labelWithString("");
        m_lessonLabel->setTextColor(platform::Color::white());
        m_lessonLabel->setFont(platform::Font::named("PingFangSC-Regular", 20));
        m_lessonLabel->setAlignment(platform::TextAlignment::Center);
        auto content = host->contentView();
        content->addSubview(m_lessonLabel);
        // The label spans the content's full width, is centred and is 30 high.
        m_lessonLabel->makeConstraints([&](platform::ConstraintMaker& make) {
            make.center().equalTo(content);
            make.left().right().equalTo(content);
            make.height().equalTo(30);
        });
    }
    m_lessonLabel->setStringValue(lessonText());
    platform::Log::write("room window: " + lessonText());
}

std::string PlaceholderRoomWindowController::lessonText() const
{
    auto keys = QVSecretKeyManager::shareManager();
    // A missing channel or user id becomes empty text, so the line still shows the separator.
    std::string channel = keys->channelName().value_or("");
    std::string user = QVAccount::getUserID().value_or("");
    // The user id is replaced by the name from the key manager's user info when an entry exists
    // and has a name.
    if (auto entry = keys->userInfoDic().find(user); entry != keys->userInfoDic().end() && entry->second.name)
        user = *entry->second.name;
    return channel + " · " + user;
}

bool PlaceholderRoomWindowController::windowShouldClose(platform::Window& window)
{
    // Returning false keeps the window object for reuse: it is only hidden once the user info has
    // been removed.
    QVAccount::removeUserAllInfo();
    window.orderOut();
    if (auto delegate = AppDelegate::shared(); delegate && delegate->rootUserWindow())
        delegate->rootUserWindow()->makeKeyAndOrderFront();
    return false;
}
