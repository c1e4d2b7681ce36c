#pragma once

#include "services/api/models/QVBaseDataModel.h"
#include "services/api/models/QVVideoEncoderConfiguration.h"
#include "services/api/models/ZRUserInfoModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The lesson-access answer: the media and messaging keys, the participants,
// the lesson times, the audio settings and the encoder settings.
struct QVClassDataModel : QVBaseDataModel {
    std::optional<std::string> channel_key;
    std::optional<std::string> channel_name;
    std::optional<std::string> signaling_key;
    // The local user's id once the key store has taken the answer.
    std::optional<std::string> uid;
    std::optional<std::string> teacher_id;
    std::optional<std::string> student_id;
    std::optional<std::string> assistant_id;
    std::optional<std::string> easemob_app_key;
    std::optional<std::string> im_group_id;
    std::optional<std::string> rtm_token;
    // Where the lesson's message broker and media server are, for clients
    // that meet other machines ("mqtt://host:port", "http://host:port/path").
    std::optional<std::string> broker_url;
    std::optional<std::string> sfu_url;
    // The media server's credential for this participant.
    std::optional<std::string> sfu_token;
    // The name of the lesson's room on the media server, known only to its
    // participants; none: the room is named after the channel.
    std::optional<std::string> sfu_room;
    // Seconds the media token holds from the answer on; 0 when not said.
    std::int64_t sfu_token_expires_in { 0 };
    std::int64_t play_volume { 0 };
    std::int64_t record_volume { 0 };
    std::int64_t audio_scenario { 0 };
    std::int64_t audio_profile { 0 };
    std::int64_t to_answer { 0 };
    // Numbers in text form (seconds).
    std::optional<std::string> start_time;
    std::optional<std::string> duration;
    std::optional<std::string> countdown;
    std::optional<std::string> forceclose;
    std::vector<ZRUserInfoModel> user_list;
    std::optional<QVVideoEncoderConfiguration> videoEncoderConfiguration;

    static QVClassDataModel fromJson(const platform::Json& object);
};
