/*
 * Sorts a server answer to a session request into "the session holds" or a Failure. It checks, in
 * turn, that an answer came, that its HTTP status is a success, and that the body parses as a JSON
 * object or array. Only after all three does it look at whether the server's own "janus" field
 * says "error".
 */
#include "platform/rtc/janus/JanusAnswer.h"

#include "platform/foundation/Json.h"

namespace platform {

std::optional<JanusAnswer::Failure> JanusAnswer::sessionFailure(const HttpResponse& response)
{
    if (!response.hasAnswer())
        return Failure { "the media server does not answer: " + response.error->detail };
    if (!response.hasSuccessStatus())
        return Failure { "the media server answered HTTP " + std::to_string(response.status) };
    auto answer = parseJson(response.body);
    if (!answer || !(answer->is_object() || answer->is_array()))
        return Failure { "the media server's answer is not its JSON" };
    // A JSON array, or an object whose "janus" is anything other than "error" (an ack, an event),
    // leaves the session standing.
    if (!answer->is_object() || answer->value("janus", std::string()) != "error")
        return std::nullopt;
    const auto& error = (*answer)["error"];
    // A missing or non-integer code reads as 0, so it never matches kNoSuchSession and shows as
    // "(0)" in the reason.
    int code = error.is_object() && error.contains("code") && error["code"].is_number_integer() ? error["code"].get<int>() : 0;
    if (code == kNoSuchSession)
        return Failure { "the media server ended the session", true };
    std::string reason = error.is_object() && error.contains("reason") && error["reason"].is_string()
        ? error["reason"].get<std::string>()
        : std::string("refused");
    return Failure { "the media server refused the session: " + reason + " (" + std::to_string(code) + ")" };
}

} // namespace platform
