#pragma once

#include "platform/foundation/Json.h"

#include <string>

namespace platform {

// A message that a page posts to one of the handlers its web view's content
// controller registered: the handler's name and the body the page sent.
struct ScriptMessage {
    std::string name;
    Json body;
};

} // namespace platform
