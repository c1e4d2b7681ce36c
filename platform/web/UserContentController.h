#pragma once

#include "platform/foundation/Json.h"
#include "platform/web/ScriptMessageHandler.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

// The named script message handlers of a web view. Handlers are held weakly,
// so a handler that owns the web view does not keep itself alive.
class UserContentController : public std::enable_shared_from_this<UserContentController> {
public:
    static std::shared_ptr<UserContentController> create();

    // A second handler under the same name takes the first one's place.
    void addScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> handler, const std::string& name);
    void removeScriptMessageHandler(const std::string& name);
    bool hasScriptMessageHandler(const std::string& name) const;

    // What a page calls to post `body` under `name`. The handler hears it on a
    // later turn of the main loop, so a page never re-enters its caller; a
    // name nobody registered is dropped with a log line.
    void postMessage(const std::string& name, Json body);

private:
    UserContentController() = default;
    void deliver(const std::string& name, const Json& body);

    std::map<std::string, std::weak_ptr<ScriptMessageHandler>> m_handlers;
};

} // namespace platform
