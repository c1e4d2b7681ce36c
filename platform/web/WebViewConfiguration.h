#pragma once

#include "platform/web/UserContentController.h"

#include <memory>

namespace platform {

// What a web view is made with: the content controller that holds its
// script message handlers.
struct WebViewConfiguration {
    std::shared_ptr<UserContentController> userContentController { UserContentController::create() };
};

} // namespace platform
