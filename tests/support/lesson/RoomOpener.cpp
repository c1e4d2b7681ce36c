/*
 * Points the client's service layer at a local lesson service and maps room kinds to their layout
 * names and command-line words. It gets lesson access by chaining the login road's three
 * asynchronous calls. A room is then opened by building the window controller registered under its
 * layout name and bringing its window to the front.
 */
#include "tests/support/lesson/RoomOpener.h"

#include "platform/foundation/Log.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"
#include "services/account/QVAccount.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/LessonServiceAddress.h"
#include "services/api/QVApiModel.h"
#include "services/api/QVHttpClient.h"
#include "services/api/QVRequestModel.h"
#include "tests/support/ProcessFixture.h"
#include "tools/lesson-service/LessonService.h"

namespace testsupport {

void pointClientAt(const lessonservice::LessonService& service)
{
    // Both the request model and the HTTP client get the same bound, so asynchronous and
    // synchronous calls both wait as long.
    LessonServiceAddress::setBaseUrl(service.baseUrl());
    QVRequestModel::sharedInstance()->setTimeoutInterval(kLocalServiceAnswerBound);
    QVHttpClient::sharedInstance()->setSynchronousTimeout(kLocalServiceAnswerBound);
}

const char* roomLayoutName(RoomKind kind)
{
    switch (kind) {
    case RoomKind::Classroom:
        return "CRWindowController";
    case RoomKind::SmallClass:
        return "YBWindowController";
    case RoomKind::OneToOne:
        return "ZRVideoWindowController";
    }
    return "";
}

std::optional<RoomKind> roomKindNamed(std::string_view name)
{
    if (name == "classroom")
        return RoomKind::Classroom;
    if (name == "small-class")
        return RoomKind::SmallClass;
    if (name == "one-to-one")
        return RoomKind::OneToOne;
    return std::nullopt;
}

void takeLessonAccessByCode(const std::string& code, std::function<void(bool succeeded)> done)
{
    // Each step starts only after the previous one succeeds; any failure calls done(false) and
    // ends the chain there.
    QVApiModel::initConfigGet([code, done](bool configured, std::optional<QVSetConfigData>) {
        if (!configured) {
            done(false);
            return;
        }
        QVApiModel::loginSystem(code, [done](bool loggedIn) {
            if (!loggedIn) {
                done(false);
                return;
            }
            // The meeting id is read from the account that the log-in step has just stored.
            QVApiModel::userAccessClassRoom(QVAccount::getMeetingID(),
                [done](bool succeeded, std::shared_ptr<QVClassDataModel>) { done(succeeded); });
        });
    });
}

std::shared_ptr<platform::WindowController> openRoom(RoomKind kind) { return openRoomByLayoutName(roomLayoutName(kind)); }

std::shared_ptr<platform::WindowController> openRoomByLayoutName(const std::string& layout)
{
    auto keys = QVSecretKeyManager::shareManager();
    // Access counts as stored only when the key manager holds its object and a non-empty channel
    // name.
    if (!keys->obj() || !keys->channelName() || keys->channelName()->empty()) {
        platform::Log::write("room opener: no lesson access stored for " + layout);
        return nullptr;
    }
    if (!platform::LayoutRegistry::shared().hasWindowController(layout)) {
        platform::Log::write("room opener: no room registered as " + layout);
        return nullptr;
    }
    // A controller that cannot be built, or has no window, also gives null, but without a log
    // line.
    auto controller = platform::WindowController::fromLayout(layout);
    auto window = controller ? controller->window() : nullptr;
    if (!window)
        return nullptr;
    window->makeKeyAndOrderFront();
    return controller;
}

} // namespace testsupport
