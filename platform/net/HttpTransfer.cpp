#include "platform/net/HttpTransfer.h"

#include "platform/foundation/TrustedAuthority.h"
#include "platform/net/CurlTransfer.h"

namespace platform {

// Programs that link libcurl make their exchanges through it directly; the
// client defines this function itself and loads libcurl as a module.
HttpResponse HttpTransfer::perform(const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    return performCurlTransfer(request, shouldCancel, trustedAuthorityFile());
}

void HttpTransfer::prepare() { }

} // namespace platform
