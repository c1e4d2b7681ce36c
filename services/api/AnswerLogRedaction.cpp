/*
 * Builds a log copy of a service answer by walking it recursively and replacing the value of each
 * listed secret key, wherever it sits in nested objects or arrays.
 */
#include "services/api/AnswerLogRedaction.h"

#include "platform/foundation/Log.h"

#include <array>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 6> secretKeys { "token", "channel_key", "signaling_key", "rtm_token",
    "easemob_app_key", "sfu_token" };

bool isSecretKey(std::string_view key)
{
    for (auto secret : secretKeys) {
        if (key == secret)
            return true;
    }
    return false;
}

void redactInPlace(platform::Json& value)
{
    if (value.is_array()) {
        for (auto& element : value)
            redactInPlace(element);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, member] : value.items()) {
        // A null secret stays null; a non-string secret is first turned into compact JSON text and
        // redacted whole, so its inner members are not searched.
        if (isSecretKey(key) && !member.is_null())
            member = platform::redacted(member.is_string() ? member.get<std::string>() : platform::compactJson(member));
        else
            redactInPlace(member);
    }
}

} // namespace

platform::Json redactedAnswerForLog(const platform::Json& answer)
{
    platform::Json copy = answer;
    redactInPlace(copy);
    return copy;
}
