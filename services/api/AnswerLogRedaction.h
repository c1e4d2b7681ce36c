#pragma once

#include "platform/foundation/Json.h"

// A copy of a service answer fit for the diagnostic log: the values of the
// secret keys (login token, channel and signalling keys, messaging token,
// instant-messaging application key), at any depth, are redacted.
platform::Json redactedAnswerForLog(const platform::Json& answer);
