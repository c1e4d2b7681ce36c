/*
 * Reads the login settings from one JSON object, every key as optional text. This includes the
 * volumes and audio codes that the lesson model holds as integers. Both spellings of the
 * video-profile key are kept as separate fields.
 */
#include "services/api/models/QVLoginDataConfigModel.h"

#include "services/api/models/JsonModelMapping.h"

QVLoginDataConfigModel QVLoginDataConfigModel::fromJson(const platform::Json& object)
{
    QVLoginDataConfigModel model;
    model.agoraVideoProfile = jsonmodel::textAt(object, "agoraVideoProfile");
    model.agora_video_profile = jsonmodel::textAt(object, "agora_video_profile");
    model.screen_sharing = jsonmodel::textAt(object, "screen_sharing");
    model.recording = jsonmodel::textAt(object, "recording");
    model.play_volume = jsonmodel::textAt(object, "play_volume");
    model.record_volume = jsonmodel::textAt(object, "record_volume");
    model.audio_scenario = jsonmodel::textAt(object, "audio_scenario");
    model.audio_profile = jsonmodel::textAt(object, "audio_profile");
    return model;
}
