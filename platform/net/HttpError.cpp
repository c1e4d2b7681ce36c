/*
 * Builds HttpError values and turns a kind into text in the interface language, looking it up each
 * time it is asked for.
 */
#include "platform/net/HttpError.h"

#include "platform/foundation/Localization.h"

namespace platform {

HttpError HttpError::badStatus(long status)
{
    // The detail repeats the status number for the log.
    return HttpError { Kind::BadStatus, status, "HTTP status " + std::to_string(status) };
}

std::string HttpError::localizedDescription() const
{
    switch (kind) {
    case Kind::TimedOut:
        return localized("HTTP_ERROR_TIMED_OUT");
    case Kind::CannotConnect:
        return localized("HTTP_ERROR_CANNOT_CONNECT");
    case Kind::CannotFindHost:
        return localized("HTTP_ERROR_CANNOT_FIND_HOST");
    case Kind::Cancelled:
        return localized("HTTP_ERROR_CANCELLED");
    case Kind::BadStatus:
        return localizedFormat("HTTP_ERROR_BAD_STATUS", { std::to_string(status) });
    case Kind::BadAddress:
        return localized("HTTP_ERROR_BAD_ADDRESS");
    case Kind::Other:
        break;
    }
    // Other, and any value outside the named kinds, shows the library's detail inside the
    // HTTP_ERROR_OTHER text.
    return localizedFormat("HTTP_ERROR_OTHER", { detail });
}

} // namespace platform
