#pragma once

#include <map>
#include <string>
#include <utility>

namespace lessonservice {

// Which program of a user holds each of his lessons: the one that started it
// last. A program is known by the login token it sends; a start is a lesson
// access that is not a running program's (it names no "sfu_token"). One
// login opened on two computers then ends with the newer one in the lesson,
// rather than with the two taking the media access from each other for as
// long as both run. Not thread-safe.
class LessonStarts {
public:
    // The program logged in with `login` started `userId`'s lesson `meetingId`.
    void started(const std::string& userId, const std::string& meetingId, const std::string& login);
    // Whether another program of the user started the lesson last. A program
    // whose start is not remembered (made before this service started) is
    // older than any start that is; before any, every program holds it.
    bool isDisplaced(const std::string& userId, const std::string& meetingId, const std::string& login) const;

private:
    // The login of the latest start, by user and lesson.
    std::map<std::pair<std::string, std::string>, std::string> m_newest;
};

} // namespace lessonservice
