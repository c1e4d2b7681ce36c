#pragma once

#include "platform/net/HttpError.h"

#include <optional>
#include <string>

namespace platform {

// What came back. A status outside 200 to 299 is still an answer here: the
// caller decides which statuses it accepts (see HttpError::badStatus).
struct HttpResponse {
    long status { 0 };
    std::string body;
    // Set when no answer arrived (no connection, timeout, cancelled ...).
    std::optional<HttpError> error;

    bool hasAnswer() const { return !error; }
    bool hasSuccessStatus() const { return status >= 200 && status <= 299; }
};

} // namespace platform
