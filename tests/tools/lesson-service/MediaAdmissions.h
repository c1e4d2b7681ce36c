#pragma once

#include "tools/lesson-service/MediaRooms.h"

#include <cstdint>
#include <string>

namespace lessontest {

// The lesson room the media-room tests admit to, unless they name another.
inline const lessonservice::MediaRooms::Room kRoom { "lesson-1", "pin-1", 2 };

// An admission's token, or "refused: " and why.
inline std::string admit(lessonservice::MediaRooms& rooms, const std::string& user, std::int64_t now,
    const std::string& presented = {}, const lessonservice::MediaRooms::Room& room = kRoom)
{
    std::string error;
    auto admission = rooms.admit(room, user, now, error, presented);
    return admission ? admission->token : "refused: " + error;
}

// Settings for media rooms on the stand-in admin API at `adminUrl`.
inline lessonservice::MediaRooms::Settings standInSettings(const std::string& adminUrl)
{
    lessonservice::MediaRooms::Settings settings;
    settings.adminUrl = adminUrl;
    settings.adminSecret = "admin-secret";
    settings.roomAdminKey = "room-key";
    return settings;
}

inline bool refused(const std::string& answer) { return answer.rfind("refused: ", 0) == 0; }

} // namespace lessontest
