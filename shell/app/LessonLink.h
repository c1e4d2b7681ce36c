#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A launch link of the three lesson schemes, e.g. "sonvary://lesson?code=731010".
class LessonLink {
public:
    // Whether `link` begins with "sonvary://lesson", "pelmora://lesson" or
    // "brisolet://lesson" (exact, case-sensitive prefixes).
    static bool isLessonLink(std::string_view link);

    // The text after the first "=" up to the next "=" or the end; nothing
    // when the link has no "=", or when that text is no code a person could
    // type: longer than kMaxCodeBytes, not UTF-8, or holding control characters.
    static std::optional<std::string> lessonCode(std::string_view link);
    static constexpr std::size_t kMaxCodeBytes = 64;

    // The link as the log may show it: what follows the first "=" carries the
    // lesson code and is redacted.
    static std::string forLog(std::string_view link);
};
