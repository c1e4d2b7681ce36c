#include "platform/net/HttpTransfer.h"

#include "platform/foundation/TrustedAuthority.h"
#include "platform/net/CurlEasy.h"
#include "platform/net/CurlTransfer.h"

namespace platform {

// Programs that link libcurl make their exchanges through it directly; the
// client defines this function itself and loads libcurl as a module.
HttpResponse HttpTransfer::perform(const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    return performCurlTransfer(request, shouldCancel, trustedAuthorityFile());
}

HttpResponse HttpTransfer::perform(
    HttpConnectionHandle* connection, const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    if (!connection)
        return perform(request, shouldCancel);
    return performCurlTransferOn(*reinterpret_cast<CurlEasy*>(connection), request, shouldCancel, trustedAuthorityFile());
}

HttpConnectionHandle* HttpTransfer::openConnection() { return reinterpret_cast<HttpConnectionHandle*>(new CurlEasy); }

void HttpTransfer::closeConnection(HttpConnectionHandle* connection) { delete reinterpret_cast<CurlEasy*>(connection); }

void HttpTransfer::prepare() { }

} // namespace platform
