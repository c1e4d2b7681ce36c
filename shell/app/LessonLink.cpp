#include "shell/app/LessonLink.h"

#include "platform/foundation/Log.h"

#include <array>

namespace {

// Well-formed UTF-8 without control characters (shortest forms only, no
// surrogates, nothing above U+10FFFF).
bool isPrintableUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || i + length > text.size())
            return false;
        char32_t point = byte & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
        if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF || (point >= 0x80 && point < 0xA0))
            return false;
        i += length;
    }
    return true;
}

} // namespace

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
    auto code = rest.substr(0, rest.find('='));
    if (code.size() > kMaxCodeBytes || !isPrintableUtf8(code))
        return std::nullopt;
    return std::string(code);
}

std::string LessonLink::forLog(std::string_view link)
{
    // A link from outside may be of any length: the log shows its start.
    constexpr std::size_t kShownBytes = 120;
    // The code follows the first "="; without one it may sit anywhere after
    // the scheme and host ("sonvary://lesson/731010"), so only that much is shown,
    // and text that is no link at all is hidden whole.
    std::size_t shown = 0;
    if (auto first = link.find('='); first != std::string_view::npos)
        shown = first + 1;
    else if (auto prefix = lessonLinkPrefix(link))
        shown = prefix->size();
    else if (auto scheme = link.find("://"); scheme != std::string_view::npos)
        shown = scheme + 3;
    auto visible = link.substr(0, shown);
    std::string text(visible.substr(0, kShownBytes));
    if (visible.size() > kShownBytes)
        text += "…(" + std::to_string(visible.size()) + " bytes)";
    if (shown < link.size())
        text += platform::redacted(link.substr(shown));
    return text;
}
