#pragma once

// Field names for the log's one redaction rule, shared by the tests of every
// log that shows outside data: a field whose name carries token, secret or
// password, or has a word ending in key or code (in any case), is a secret;
// the others, those that merely hold those letters among them, are shown.
namespace testsupport {

struct SecretFieldCase {
    const char* name;
    bool secret;
};

inline constexpr SecretFieldCase kSecretFieldCases[] = {
    { "token", true },
    { "rtm_token", true },
    { "sfu_token", true },
    { "refreshToken", true },
    { "ACCESS_TOKEN", true },
    { "code", true },
    { "lesson_code", true },
    { "Code", true },
    { "channel_key", true },
    { "signaling_key", true },
    { "easemob_app_key", true },
    { "apiKey", true },
    { "admin_secret", true },
    { "clientSecret", true },
    { "password", true },
    { "Password", true },
    { "page_password", true },
    { "passwd", true },
    { "tokens", true },
    { "accesstoken", true },
    { "codes", true },
    { "lessonCode", true },
    { "LESSON_CODE", true },
    { "passcode", true },
    { "apikey", true },
    { "APIKey", true },
    { "room_name_key", true },
    { "key2", true },
    { "meeting_id", false },
    { "user_id", false },
    { "channel_name", false },
    { "msg", false },
    { "ver", false },
    { "videoEncoderConfiguration", false },
    { "lowVideoEncoder", false },
    { "videocodec", false },
    { "keyboard", false },
    { "keyframe_interval", false },
    { "encodedSize", false },
};

} // namespace testsupport
