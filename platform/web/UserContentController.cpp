/*
 * Keeps script message handlers by name as weak references and delivers posted messages to them on
 * a later turn of the main loop. postMessage only queues the message; deliver looks the name up
 * when the task runs, so a handler added or removed in between decides the outcome. The queued
 * task holds the controller weakly, so a pending message keeps neither the controller nor a
 * handler alive.
 */
#include "platform/web/UserContentController.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace platform {

std::shared_ptr<UserContentController> UserContentController::create()
{
    return std::shared_ptr<UserContentController>(new UserContentController);
}

void UserContentController::addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler, const std::string& name)
{
    m_handlers[name] = std::move(handler);
}

void UserContentController::removeScriptMessageHandler(const std::string& name) { m_handlers.erase(name); }

bool UserContentController::hasScriptMessageHandler(const std::string& name) const
{
    auto found = m_handlers.find(name);
    // A name whose handler has been destroyed counts as absent even though its entry remains in
    // the map.
    return found != m_handlers.end() && !found->second.expired();
}

void UserContentController::postMessage(const std::string& name, Json body)
{
    // If the controller is destroyed before the task runs, lock fails and the message is dropped
    // without a log line.
    dispatchMain([weak = weak_from_this(), name, body = std::move(body)] {
        if (auto controller = weak.lock())
            controller->deliver(name, body);
    });
}

void UserContentController::deliver(const std::string& name, const Json& body)
{
    auto found = m_handlers.find(name);
    // A missing name and an expired handler both end in the log line below.
    auto handler = found == m_handlers.end() ? nullptr : found->second.lock();
    if (!handler) {
        Log::write("web view: no script message handler named \"" + name + "\"; the page's message is dropped");
        return;
    }
    handler->didReceiveScriptMessage(*this, ScriptMessage { name, body });
}

} // namespace platform
