#pragma once

#include "platform/foundation/Json.h"

#include <optional>
#include <string>

// The per-user settings of the code-login answer. Only `screen_sharing` is
// used (it becomes the stored screen-sharing permission); the lesson access
// carries the volumes and audio settings that a room applies.
struct QVLoginDataConfigModel {
    std::optional<std::string> agoraVideoProfile;
    std::optional<std::string> agora_video_profile;
    std::optional<std::string> screen_sharing;
    std::optional<std::string> recording;
    std::optional<std::string> play_volume;
    std::optional<std::string> record_volume;
    std::optional<std::string> audio_scenario;
    std::optional<std::string> audio_profile;

    static QVLoginDataConfigModel fromJson(const platform::Json& object);
};
