#include "tools/lesson-service/LessonAnswers.h"

#include "tools/lesson-service/MediaServerToken.h"

#include <array>

namespace lessonservice {

namespace {

Json envelope(int code, std::string_view message, std::int64_t now)
{
    return Json { { "code", code }, { "msg", message }, { "time", std::to_string(now) } };
}

Json success(Json data, std::int64_t now)
{
    Json answer = envelope(0, "success", now);
    if (!data.is_null())
        answer["data"] = std::move(data);
    return answer;
}

// The request's value under `key` as text, whether sent as text or number.
std::optional<std::string> textOf(const Json& request, const char* key)
{
    auto it = request.find(key);
    if (it == request.end())
        return std::nullopt;
    if (it->is_string())
        return it->get<std::string>();
    if (it->is_number_integer())
        return it->dump();
    return std::nullopt;
}

constexpr std::array accessPaths { "Meeting/userAccess", "Meeting/studentAccess", "Meeting/assistantAccess",
    "Meeting/teacherAccess" };

} // namespace

LessonAnswers::LessonAnswers(LessonFile lesson, std::int64_t startedAt)
    : m_lesson(std::move(lesson))
    , m_startedAt(startedAt)
    , m_tokens(MessagingTokens::generate(m_lesson))
{
}

std::optional<Json> LessonAnswers::answer(std::string_view path, std::string_view body, std::int64_t now) const
{
    bool isAccess = false;
    for (auto accessPath : accessPaths)
        isAccess = isAccess || path == accessPath;
    if (path != "Init/getPCConfig" && path != "User/loginCode" && path != "Log/agoraLog" && !isAccess)
        return std::nullopt;

    Json request = Json::parse(body, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return envelope(unknownCode, "The request body is not a JSON object.", now);

    if (path == "Init/getPCConfig")
        return success(m_lesson.config, now);
    if (path == "Log/agoraLog")
        return success(nullptr, now);
    if (path == "User/loginCode") {
        auto code = textOf(request, "code");
        auto it = code ? m_lesson.codes.find(*code) : m_lesson.codes.end();
        if (it == m_lesson.codes.end())
            return envelope(unknownCode, "Unknown lesson code.", now);
        return success(it->second, now);
    }
    auto meetingId = textOf(request, "meeting_id");
    auto it = meetingId ? m_lesson.meetings.find(*meetingId) : m_lesson.meetings.end();
    if (it == m_lesson.meetings.end())
        return envelope(unknownCode, "Unknown meeting.", now);
    Json data = it->second;
    if (auto start = data.find("start_in_seconds"); start != data.end()) {
        data["start_time"] = std::to_string(m_startedAt + start->get<std::int64_t>());
        data.erase("start_in_seconds");
    }
    // The messaging token is the caller's own. Without a known caller there
    // is none: a token of the lesson would be one password for everybody who
    // knows the meeting.
    data.erase("rtm_token");
    if (auto user = userOfToken(request)) {
        data["uid"] = *user;
        if (auto token = m_tokens.tokenOf(*user))
            data["rtm_token"] = *token;
        // Likewise the media server lets in only callers the service knows.
        if (!m_mediaServerSecret.empty())
            data["sfu_token"] = MediaServerToken::sign(m_mediaServerSecret, now + MediaServerToken::lifetimeSeconds);
    }
    if (!m_brokerUrl.empty())
        data["broker_url"] = m_brokerUrl;
    if (!m_sfuUrl.empty())
        data["sfu_url"] = m_sfuUrl;
    return success(std::move(data), now);
}

void LessonAnswers::setMediaServerSecret(std::string secret) { m_mediaServerSecret = std::move(secret); }

void LessonAnswers::setServerAddresses(std::string brokerUrl, std::string sfuUrl)
{
    m_brokerUrl = std::move(brokerUrl);
    m_sfuUrl = std::move(sfuUrl);
}

std::optional<std::string> LessonAnswers::userOfToken(const Json& request) const
{
    auto token = textOf(request, "token");
    if (!token || token->empty())
        return std::nullopt;
    for (const auto& [code, login] : m_lesson.codes) {
        if (login.value("token", std::string()) == *token)
            return textOf(login, "user_id");
    }
    return std::nullopt;
}

} // namespace lessonservice
