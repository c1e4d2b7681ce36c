/*
 * Exposes the curl transfer under C-linkage names that the program looks up, with static_asserts
 * tying each signature to its function-pointer type. A connection handle is a CurlEasy pointer
 * behind an opaque type: open allocates it, each exchange on it casts it back and close deletes
 * it.
 */
#include "platform/net/HttpModule.h"

#include "platform/net/CurlEasy.h"
#include "platform/net/CurlTransfer.h"

#include <type_traits>

// The module's entry, looked up by name.
extern "C" platform::HttpResponse lessonPerformHttpTransfer(const platform::HttpRequest& request,
    const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile)
{
    return platform::performCurlTransfer(request, shouldCancel, authorityFile);
}

extern "C" platform::HttpConnectionHandle* lessonOpenHttpConnection()
{
    // A handle given to perform-on or close must have come from this function, since both cast it
    // straight back to CurlEasy.
    return reinterpret_cast<platform::HttpConnectionHandle*>(new platform::CurlEasy);
}

extern "C" void lessonCloseHttpConnection(platform::HttpConnectionHandle* connection)
{
    // Deleting the CurlEasy cleans up its easy handle, which closes the connection it kept.
    delete reinterpret_cast<platform::CurlEasy*>(connection);
}

extern "C" platform::HttpResponse lessonPerformHttpTransferOn(platform::HttpConnectionHandle* connection,
    const platform::HttpRequest& request, const std::function<bool()>& shouldCancel,
    const std::optional<std::string>& authorityFile)
{
    return platform::performCurlTransferOn(
        *reinterpret_cast<platform::CurlEasy*>(connection), request, shouldCancel, authorityFile);
}

// Checked where the program looks the entry up by this type.
static_assert(std::is_same_v<decltype(&lessonPerformHttpTransfer), platform::HttpModuleTransfer>);
static_assert(std::is_same_v<decltype(&lessonOpenHttpConnection), platform::HttpModuleOpenConnection>);
static_assert(std::is_same_v<decltype(&lessonCloseHttpConnection), platform::HttpModuleCloseConnection>);
static_assert(std::is_same_v<decltype(&lessonPerformHttpTransferOn), platform::HttpModuleTransferOn>);
