#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstddef>
#include <functional>

namespace platform {

// Makes one HTTP exchange on the calling thread and blocks until it ends.
// `shouldCancel` is asked now and then while the exchange runs; when it
// answers true the exchange ends as cancelled.
class HttpTransfer {
public:
    // Far above any answer of the lesson service; a longer body ends the
    // exchange with an error instead of filling memory.
    static constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

    static HttpResponse perform(const HttpRequest& request, const std::function<bool()>& shouldCancel = {});

    // Makes ready, on the calling thread, what the first exchange needs, so
    // that it does not wait for it: nothing where libcurl is linked; in the
    // client, which defines both functions itself, the loading of libcurl.
    static void prepare();
};

} // namespace platform
