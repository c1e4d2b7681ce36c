#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/TrustedAuthority.h"
#include "platform/net/HttpModule.h"
#include "platform/net/HttpTransfer.h"

namespace platform {

// The client's exchanges go through the HTTP module, loaded by prepare() or
// at the first exchange, so that libcurl and the libraries it needs are not
// loaded with the program. Linked into the client program only, in place of
// the library's own definitions, which would bring libcurl with them.
HttpResponse HttpTransfer::perform(const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    auto module = LoadableModule::find(kHttpModuleFile, kHttpTransferSymbol);
    if (!module.address) {
        // No answer, and why: the log has the loader's words too.
        HttpResponse response;
        response.error = HttpError { HttpError::Kind::Other, 0, "this client cannot make requests: " + module.error };
        return response;
    }
    return reinterpret_cast<HttpModuleTransfer>(module.address)(request, shouldCancel, trustedAuthorityFile());
}

// A failure is logged here and met again by the first exchange.
void HttpTransfer::prepare() { LoadableModule::find(kHttpModuleFile, kHttpTransferSymbol); }

} // namespace platform
