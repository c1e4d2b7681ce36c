/*
 * Builds the lesson-access model from one JSON object: the shared base fields first, then each key
 * into the field of the same name. Text fields stay optional and integer fields default to 0. The
 * participant list and the encoder settings go through the nested models' own fromJson.
 */
#include "services/api/models/QVClassDataModel.h"

#include "services/api/models/JsonModelMapping.h"

using jsonmodel::int64At;
using jsonmodel::textAt;

QVClassDataModel QVClassDataModel::fromJson(const platform::Json& object)
{
    QVClassDataModel model;
    model.mapBaseFields(object);
    model.channel_key = textAt(object, "channel_key");
    model.channel_name = textAt(object, "channel_name");
    model.signaling_key = textAt(object, "signaling_key");
    model.uid = textAt(object, "uid");
    model.teacher_id = textAt(object, "teacher_id");
    model.student_id = textAt(object, "student_id");
    model.assistant_id = textAt(object, "assistant_id");
    model.easemob_app_key = textAt(object, "easemob_app_key");
    model.im_group_id = textAt(object, "im_group_id");
    model.rtm_token = textAt(object, "rtm_token");
    model.broker_url = textAt(object, "broker_url");
    model.sfu_url = textAt(object, "sfu_url");
    model.sfu_token = textAt(object, "sfu_token");
    model.sfu_room = textAt(object, "sfu_room");
    // For the integer fields, an absent, null or non-numeric value reads as 0, so a 0 here cannot
    // be told apart from no value.
    model.sfu_token_expires_in = int64At(object, "sfu_token_expires_in");
    model.play_volume = int64At(object, "play_volume");
    model.record_volume = int64At(object, "record_volume");
    model.audio_scenario = int64At(object, "audio_scenario");
    model.audio_profile = int64At(object, "audio_profile");
    model.to_answer = int64At(object, "to_answer");
    model.start_time = textAt(object, "start_time");
    model.duration = textAt(object, "duration");
    model.countdown = textAt(object, "countdown");
    model.forceclose = textAt(object, "forceclose");
    // An absent or non-list user_list gives an empty list rather than none; non-object entries are
    // dropped, so the list may be shorter than the server's.
    model.user_list = jsonmodel::listAt<ZRUserInfoModel>(object, "user_list").value_or(std::vector<ZRUserInfoModel> {});
    model.videoEncoderConfiguration = jsonmodel::objectAt<QVVideoEncoderConfiguration>(object, "videoEncoderConfiguration");
    return model;
}
