#include "shell/app/LessonLink.h"

#include "platform/foundation/Log.h"

#include <array>

bool LessonLink::isLessonLink(std::string_view link)
{
    static constexpr std::array<std::string_view, 3> prefixes { "sonvary://lesson", "pelmora://lesson",
        "brisolet://lesson" };
    for (auto prefix : prefixes)
        if (link.starts_with(prefix))
            return true;
    return false;
}

std::optional<std::string> LessonLink::lessonCode(std::string_view link)
{
    auto first = link.find('=');
    if (first == std::string_view::npos)
        return std::nullopt;
    auto rest = link.substr(first + 1);
    return std::string(rest.substr(0, rest.find('=')));
}

std::string LessonLink::forLog(std::string_view link)
{
    auto first = link.find('=');
    if (first == std::string_view::npos)
        return std::string(link);
    return std::string(link.substr(0, first + 1)) + platform::redacted(link.substr(first + 1));
}
