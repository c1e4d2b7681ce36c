#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <functional>

namespace platform {

// Makes one HTTP exchange on the calling thread and blocks until it ends.
// `shouldCancel` is asked now and then while the exchange runs; when it
// answers true the exchange ends as cancelled.
class HttpTransfer {
public:
    static HttpResponse perform(const HttpRequest& request, const std::function<bool()>& shouldCancel = {});
};

} // namespace platform
