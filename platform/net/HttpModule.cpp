#include "platform/net/HttpModule.h"

#include "platform/net/CurlTransfer.h"

#include <type_traits>

// The module's entry, looked up by name.
extern "C" platform::HttpResponse lessonPerformHttpTransfer(const platform::HttpRequest& request,
    const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile)
{
    return platform::performCurlTransfer(request, shouldCancel, authorityFile);
}

// Checked where the program looks the entry up by this type.
static_assert(std::is_same_v<decltype(&lessonPerformHttpTransfer), platform::HttpModuleTransfer>);
