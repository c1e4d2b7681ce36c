#include "tools/lesson-service/RequestLog.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/LogRedaction.h"

#include <algorithm>
#include <string_view>

namespace lessonservice {

namespace {

// Fields in the form "a=1&b=2" and nothing else (no spaces, no controls).
bool isFormFields(std::string_view body)
{
    return body.find('=') != std::string_view::npos
        && std::all_of(body.begin(), body.end(), [](unsigned char c) { return c > ' ' && c < 0x7f; });
}

std::string cut(std::string text, std::size_t longest, std::size_t wholeSize)
{
    if (text.size() > longest)
        text = text.substr(0, longest) + "... <" + std::to_string(wholeSize) + " bytes>";
    return text;
}

} // namespace

std::string requestLineForLog(const std::string& path, const std::string& body)
{
    // Redacted before it is cut, so that a cut cannot leave part of a secret.
    std::string shownPath = platform::urlForLog(path);
    if (shownPath.size() > kLongestLoggedPath)
        shownPath = shownPath.substr(0, kLongestLoggedPath) + "...";
    if (auto parsed = platform::parseJson(body))
        return "POST " + shownPath + " " + cut(platform::compactJson(platform::withSecretFieldsRedacted(std::move(*parsed))), kLongestLoggedBody, body.size());
    if (isFormFields(body))
        return "POST " + shownPath + " " + cut(platform::formFieldsForLog(body), kLongestLoggedBody, body.size());
    return "POST " + shownPath + " <" + std::to_string(body.size()) + " bytes, not JSON>";
}

} // namespace lessonservice
