#pragma once

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <functional>
#include <optional>
#include <string>

// The module that holds libcurl and the exchanges through it, for a program
// that should not load libcurl (and its two dozen libraries) at start.
namespace platform {

inline constexpr const char* kHttpModuleFile = "liblesson-http.so";
// HttpModuleTransfer, the module's entry.
inline constexpr const char* kHttpTransferSymbol = "lessonPerformHttpTransfer";
using HttpModuleTransfer = HttpResponse (*)(
    const HttpRequest& request, const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile);

struct HttpConnectionHandle;
// The entries for exchanges over a kept connection (HttpConnection).
inline constexpr const char* kHttpOpenConnectionSymbol = "lessonOpenHttpConnection";
using HttpModuleOpenConnection = HttpConnectionHandle* (*)();
inline constexpr const char* kHttpCloseConnectionSymbol = "lessonCloseHttpConnection";
using HttpModuleCloseConnection = void (*)(HttpConnectionHandle*);
inline constexpr const char* kHttpTransferOnSymbol = "lessonPerformHttpTransferOn";
using HttpModuleTransferOn = HttpResponse (*)(HttpConnectionHandle* connection, const HttpRequest& request,
    const std::function<bool()>& shouldCancel, const std::optional<std::string>& authorityFile);

} // namespace platform
