/*
 * Tests how lesson links are recognised, how their code is read and how they are hidden for
 * logging. Recognition is a case-sensitive prefix test against three fixed prefixes, while both
 * the code and the log form split the link at an equals sign.
 */
#include "shell/app/LessonLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(LessonLinkTest, OnlyTheThreeLessonPrefixesCount)
{
    struct Case {
        const char* link;
        bool lesson;
    };
    // The match is case-sensitive and needs scheme and host together, so a web link that mentions
    // lesson does not count.
    const Case cases[] = {
        { "sonvary://lesson?code=731010", true },
        { "pelmora://lesson?code=1", true },
        { "brisolet://lesson", true },
        // The prefix test also takes a longer host that starts with "lesson".
        { "sonvary://lessons?code=1", true },
        { "sonvary://class?code=1", false },
        { "SONVARY://lesson?code=1", false },
        { "https://lesson.example/?code=1", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LessonLink::isLessonLink(c.link), c.lesson) << c.link;
}

TEST(LessonLinkTest, TheCodeIsTheTextBetweenTheFirstAndTheNextEqualsSign)
{
    struct Case {
        const char* link;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        { "sonvary://lesson?code=731010", "731010" },
        // Only "=" splits: "&" and what follows stay in the code.
        { "sonvary://lesson?code=AB12&x=1", "AB12&x" },
        { "sonvary://lesson?code==5", "" },
        { "sonvary://lesson?code=", "" },
        { "sonvary://lesson/731010", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LessonLink::lessonCode(c.link), c.code) << c.link;
}

TEST(LessonLinkTest, TheLogFormHidesTheCode)
{
    auto shown = LessonLink::forLog("sonvary://lesson?code=731010");
    EXPECT_EQ(shown.rfind("sonvary://lesson?code=", 0), 0u);
    // Everything after the first equals sign is replaced, so no part of the code survives.
    EXPECT_EQ(shown.find("7310"), std::string::npos) << shown;
    EXPECT_EQ(LessonLink::forLog("sonvary://lesson"), "sonvary://lesson");
    // Without an equals sign, the recognised lesson prefix or else the scheme is kept and the rest
    // replaced; a link with nothing after its lesson prefix stays whole.
    struct Case {
        const char* link;
        const char* shown;
    } withoutEquals[] = {
        { "sonvary://lesson/731010", "sonvary://lesson<redacted>" },
        { "brisolet://lesson731010", "brisolet://lesson<redacted>" },
        { "other://731010", "other://<redacted>" },
        { "731010", "<redacted>" },
    };
    for (const auto& c : withoutEquals)
        EXPECT_EQ(LessonLink::forLog(c.link), c.shown) << c.link;
}

} // namespace
