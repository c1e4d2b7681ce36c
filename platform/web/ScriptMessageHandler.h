#pragma once

#include "platform/web/ScriptMessage.h"

namespace platform {

class UserContentController;

// Receives what a page posts under the names it was registered for. Called
// on the main thread, on a turn of the loop after the page posted.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(UserContentController&, const ScriptMessage&) { }
};

} // namespace platform
