#pragma once

#include <string>

namespace platform {

// Why an HTTP exchange brought no usable answer.
struct HttpError {
    enum class Kind {
        TimedOut,
        CannotConnect,
        CannotFindHost,
        Cancelled,
        // The server answered with a status the caller does not accept.
        BadStatus,
        BadAddress,
        Other,
    };

    Kind kind { Kind::Other };
    // The HTTP status for BadStatus, 0 otherwise.
    long status { 0 };
    // The transfer library's own words, for the log.
    std::string detail;

    static HttpError badStatus(long status);

    // The text shown to the user, in the interface language. Looked up when
    // asked, on the caller's thread, so workers never touch the string tables.
    std::string localizedDescription() const;
};

} // namespace platform
