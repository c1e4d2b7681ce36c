#pragma once

#include "platform/foundation/Json.h"

#include <string>
#include <string_view>

namespace platform {

// The one rule every log follows for outside data: a field whose name carries
// "token", "secret" or "password" (or "passwd"), or has a word ending in
// "key" or "code" ("channel_key", "apiKey", "lessonCode", "passcode"), in any
// case, holds a secret, and only redacted() of its value is shown. A rule by
// name rather than a list of names, so that a field added later (a renewal's
// media token, a new key) is hidden without anyone remembering to add it;
// by words for "key" and "code", so that "videoEncoderConfiguration" or
// "keyboard" stay readable.
bool isSecretFieldName(std::string_view name);

// `value` with the value of every secret field redacted, at any depth.
Json withSecretFieldsRedacted(Json value);

// An answer of the lesson service for the log: as withSecretFieldsRedacted(),
// but the envelope's numeric "code", the answer's status, stays readable.
Json answerForLog(Json answer);

// Fields in the form "a=1&b=2" (a query string or a form body) with the
// value of every secret field redacted; a name is judged by what its
// percent-escapes spell.
std::string formFieldsForLog(std::string_view fields);

// An address for the log: its query's secret fields redacted.
std::string urlForLog(std::string_view url);

} // namespace platform
