#include "tools/lesson-service/RequestLog.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"

#include <string_view>

namespace lessonservice {

namespace {

bool isSecretKey(std::string_view key) { return key == "token" || key == "code" || key == "rtm_token"; }

void redactSecrets(platform::Json& value)
{
    if (value.is_array()) {
        for (auto& element : value)
            redactSecrets(element);
        return;
    }
    if (!value.is_object())
        return;
    for (auto& [key, member] : value.items()) {
        if (isSecretKey(key) && !member.is_null())
            member = platform::redacted(member.is_string() ? member.get<std::string>() : platform::compactJson(member));
        else
            redactSecrets(member);
    }
}

} // namespace

std::string requestLineForLog(const std::string& path, const std::string& body)
{
    std::string shownPath = path.size() <= kLongestLoggedPath ? path : path.substr(0, kLongestLoggedPath) + "...";
    auto parsed = platform::parseJson(body);
    if (!parsed)
        return "POST " + shownPath + " <" + std::to_string(body.size()) + " bytes, not JSON>";
    redactSecrets(*parsed);
    std::string shown = platform::compactJson(*parsed);
    if (shown.size() > kLongestLoggedBody)
        shown = shown.substr(0, kLongestLoggedBody) + "... <" + std::to_string(body.size()) + " bytes>";
    return "POST " + shownPath + " " + shown;
}

} // namespace lessonservice
