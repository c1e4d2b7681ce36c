#include "platform/foundation/LoadableModule.h"
#include "platform/foundation/TrustedAuthority.h"
#include "platform/net/HttpModule.h"
#include "platform/net/HttpTransfer.h"

#include <mutex>
#include <optional>

namespace platform {

namespace {

struct HttpModuleEntries {
    HttpModuleTransfer transfer { nullptr };
    HttpModuleOpenConnection openConnection { nullptr };
    HttpModuleCloseConnection closeConnection { nullptr };
    HttpModuleTransferOn transferOn { nullptr };
};

// The module's entries, looked up once they are all found (an exchange a
// second does not look for the program's folder each time); a failure is
// not kept, so a module put in place later is found at the next exchange.
const HttpModuleEntries* moduleEntries(std::string& error)
{
    static std::mutex mutex;
    static std::optional<HttpModuleEntries> found;
    std::lock_guard lock(mutex);
    if (found)
        return &*found;
    HttpModuleEntries entries;
    for (auto [symbol, target] : { std::pair { kHttpTransferSymbol, reinterpret_cast<void**>(&entries.transfer) },
             std::pair { kHttpOpenConnectionSymbol, reinterpret_cast<void**>(&entries.openConnection) },
             std::pair { kHttpCloseConnectionSymbol, reinterpret_cast<void**>(&entries.closeConnection) },
             std::pair { kHttpTransferOnSymbol, reinterpret_cast<void**>(&entries.transferOn) } }) {
        auto module = LoadableModule::find(kHttpModuleFile, symbol);
        if (!module.address) {
            error = module.error;
            return nullptr;
        }
        *target = module.address;
    }
    found = entries;
    return &*found;
}

HttpResponse unavailable(const std::string& why)
{
    // No answer, and why: the log has the loader's words too.
    HttpResponse response;
    response.error = HttpError { HttpError::Kind::Other, 0, "this client cannot make requests: " + why };
    return response;
}

} // namespace

// The client's exchanges go through the HTTP module, loaded by prepare() or
// at the first exchange, so that libcurl and the libraries it needs are not
// loaded with the program. Linked into the client program only, in place of
// the library's own definitions, which would bring libcurl with them.
HttpResponse HttpTransfer::perform(const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    std::string error;
    const auto* entries = moduleEntries(error);
    if (!entries)
        return unavailable(error);
    return entries->transfer(request, shouldCancel, trustedAuthorityFile());
}

HttpResponse HttpTransfer::perform(
    HttpConnectionHandle* connection, const HttpRequest& request, const std::function<bool()>& shouldCancel)
{
    std::string error;
    const auto* entries = moduleEntries(error);
    if (!entries)
        return unavailable(error);
    if (!connection)
        return entries->transfer(request, shouldCancel, trustedAuthorityFile());
    return entries->transferOn(connection, request, shouldCancel, trustedAuthorityFile());
}

HttpConnectionHandle* HttpTransfer::openConnection()
{
    std::string error;
    const auto* entries = moduleEntries(error);
    return entries ? entries->openConnection() : nullptr;
}

void HttpTransfer::closeConnection(HttpConnectionHandle* connection)
{
    // Only a loaded module makes connections, and it is never unloaded.
    std::string error;
    if (const auto* entries = connection ? moduleEntries(error) : nullptr)
        entries->closeConnection(connection);
}

// A failure is logged here and met again by the first exchange.
void HttpTransfer::prepare()
{
    std::string error;
    moduleEntries(error);
}

} // namespace platform
