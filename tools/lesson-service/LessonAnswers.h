#pragma once

#include "tools/lesson-service/LessonFile.h"
#include "tools/lesson-service/MessagingTokens.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lessonservice {

// The lesson service's API: turns one call (its path below the base address
// and its JSON body) into the answer envelope {"code", "msg", "time", "data"}.
// Code 0 is success; an unknown lesson code or meeting, or a body that is not
// a JSON object, answers code 1 with a message. A lesson access answers the
// caller's own messaging token as "rtm_token" when the access carries a
// token that a code login handed out, and no messaging token otherwise.
class LessonAnswers {
public:
    // `startedAt`: Unix seconds that the meetings' relative start times count
    // from. Every user of the lesson gets a fresh messaging token.
    LessonAnswers(LessonFile lesson, std::int64_t startedAt);

    const MessagingTokens& messagingTokens() const { return m_tokens; }

    // Nothing for a path the API does not have. `now` is Unix seconds.
    std::optional<Json> answer(std::string_view path, std::string_view body, std::int64_t now) const;

    // The message broker and media server a lesson access names, for clients
    // on other machines; empty ones are left out of the answer.
    void setServerAddresses(std::string brokerUrl, std::string sfuUrl);
    // The secret shared with the media server; with one, every lesson access
    // also answers a signed media-server token ("sfu_token").
    void setMediaServerSecret(std::string secret);

    static constexpr int unknownCode { 1 };

private:
    // The user id belonging to a token the code login handed out.
    std::optional<std::string> userOfToken(const Json& request) const;

    LessonFile m_lesson;
    std::int64_t m_startedAt { 0 };
    MessagingTokens m_tokens;
    std::string m_brokerUrl;
    std::string m_sfuUrl;
    std::string m_mediaServerSecret;
};

} // namespace lessonservice
