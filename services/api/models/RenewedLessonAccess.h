#pragma once

#include "platform/foundation/Json.h"
#include "services/api/models/MediaServerAccess.h"

#include <optional>
#include <string>

// What a lesson access taken again during a lesson brings that may have
// changed since the first: the media server's access and the participant's
// messaging token (the servers may have been started anew meanwhile, with
// new credentials).
struct RenewedLessonAccess {
    MediaServerAccess media;
    std::optional<std::string> rtm_token;

    static RenewedLessonAccess fromJson(const platform::Json& object);
};
