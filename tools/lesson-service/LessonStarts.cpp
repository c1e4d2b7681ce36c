#include "tools/lesson-service/LessonStarts.h"

namespace lessonservice {

void LessonStarts::started(const std::string& userId, const std::string& meetingId, const std::string& login)
{
    m_newest[{ userId, meetingId }] = login;
}

bool LessonStarts::isDisplaced(const std::string& userId, const std::string& meetingId, const std::string& login) const
{
    auto newest = m_newest.find({ userId, meetingId });
    return newest != m_newest.end() && newest->second != login;
}

} // namespace lessonservice
