#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <cstddef>
#include <functional>

namespace platform {

// A connection kept open between exchanges; what it is belongs to the back
// end that made it (HttpConnection owns one).
struct HttpConnectionHandle;

// Makes one HTTP exchange on the calling thread and blocks until it ends.
// `shouldCancel` is asked now and then while the exchange runs; when it
// answers true the exchange ends as cancelled.
class HttpTransfer {
public:
    // Far above any answer of the lesson service; a longer body ends the
    // exchange with an error instead of filling memory.
    static constexpr std::size_t kMaxBodyBytes = 8 * 1024 * 1024;

    static HttpResponse perform(const HttpRequest& request, const std::function<bool()>& shouldCancel = {});

    // The same over `connection`, which the exchange reuses when the server
    // kept it open since the last one; one exchange at a time on it. A null
    // connection (none could be made) makes an ordinary exchange.
    static HttpResponse perform(
        HttpConnectionHandle* connection, const HttpRequest& request, const std::function<bool()>& shouldCancel = {});
    // Null when no connection can be made (the HTTP module is missing).
    static HttpConnectionHandle* openConnection();
    static void closeConnection(HttpConnectionHandle* connection);

    // Makes ready, on the calling thread, what the first exchange needs, so
    // that it does not wait for it: nothing where libcurl is linked; in the
    // client, which defines both functions itself, the loading of libcurl.
    static void prepare();
};

} // namespace platform
