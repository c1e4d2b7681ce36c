#pragma once

#include "tools/lesson-service/LessonFile.h"
#include "tools/lesson-service/LoginTokens.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace lessonservice {

// Which program of a user holds each of his lessons: the one that started it
// last. A program is known by the login token it sends; a start is a lesson
// access that is not a running program's (it names no "sfu_token"). One
// login opened on two computers then ends with the newer one in the lesson,
// rather than with the two taking the media access from each other for as
// long as both run. Kept with the login tokens (addTo(), takeJson()), so that
// a service started again knows it too. Not thread-safe.
class LessonStarts {
public:
    // The program logged in with `login` started `userId`'s lesson
    // `meetingId`; the login of the start before it, if any.
    std::optional<std::string> started(const std::string& userId, const std::string& meetingId, const std::string& login);
    // Undoes started() when its start could not be kept: `previous` holds the
    // lesson again, unless a later start has taken it since.
    void takeBack(const std::string& userId, const std::string& meetingId, const std::string& login,
        const std::optional<std::string>& previous);
    // Whether another program of the user started the lesson last. A program
    // whose start is not remembered (made before this service started) is
    // older than any start that is; before any, every program holds it.
    bool isDisplaced(const std::string& userId, const std::string& meetingId, const std::string& login) const;

    // Names each lesson in the entry of the login that started it last, in
    // LoginTokens::toJson()'s object: {"<token>": {..., "started": ["<meeting id>", ...]}}.
    // Starts of logins it does not hold (expired or replaced) are left out,
    // and nothing is written of the login token but what it holds already.
    void addTo(Json& loginTokens) const;
    // Takes the starts that addTo() wrote, of the logins `tokens` holds good
    // at `now`; false, taking none, when an entry's "started" is not a list
    // of meeting ids. Entries without one (a file of an older service) start nothing.
    bool takeJson(const Json& loginTokens, const LoginTokens& tokens, std::int64_t now);

private:
    // The login of the latest start, by user and lesson.
    std::map<std::pair<std::string, std::string>, std::string> m_newest;
};

} // namespace lessonservice
