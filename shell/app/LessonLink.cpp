#include "shell/app/LessonLink.h"

#include "platform/foundation/Log.h"

#include <array>

namespace {

std::optional<std::string_view> lessonLinkPrefix(std::string_view link)
{
    static constexpr std::array<std::string_view, 3> prefixes { "sonvary://lesson", "pelmora://lesson",
        "brisolet://lesson" };
    for (auto prefix : prefixes)
        if (link.starts_with(prefix))
            return prefix;
    return std::nullopt;
}

} // namespace

bool LessonLink::isLessonLink(std::string_view link) { return lessonLinkPrefix(link).has_value(); }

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
    if (first != std::string_view::npos)
        return std::string(link.substr(0, first + 1)) + platform::redacted(link.substr(first + 1));
    // Without "=" the code may sit anywhere after the scheme and host
    // ("sonvary://lesson/731010"): only that much is shown.
    std::size_t shown = 0;
    if (auto prefix = lessonLinkPrefix(link))
        shown = prefix->size();
    else if (auto scheme = link.find("://"); scheme != std::string_view::npos)
        shown = scheme + 3;
    if (shown == link.size())
        return std::string(link);
    return std::string(link.substr(0, shown)) + platform::redacted(link.substr(shown));
}
