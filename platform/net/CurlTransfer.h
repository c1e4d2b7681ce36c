#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// One HTTP exchange through libcurl, as HttpTransfer::perform describes it.
// `authorityFile`, when given, is the certificate authority TLS servers are
// verified against. Called by the linked HttpTransfer and by the entry of
// the HTTP module, which therefore needs nothing else of the program.
HttpResponse performCurlTransfer(const HttpRequest& request, const std::function<bool()>& shouldCancel,
    const std::optional<std::string>& authorityFile);

class CurlEasy;
// The same on `easy`, whose open connection (and TLS session) the exchange
// reuses when the server kept it; one exchange at a time on a handle.
HttpResponse performCurlTransferOn(CurlEasy& easy, const HttpRequest& request,
    const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile);

} // namespace platform
