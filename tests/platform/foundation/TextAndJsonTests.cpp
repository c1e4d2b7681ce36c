/*
 * Checks the text helpers of the foundation layer: which JSON values count as missing, saturating
 * leading-number readers, the parser's nesting cap, UTF-8 encoding of single scalar values,
 * localized lookup and placeholder formatting, log redaction and generated UUID strings. The
 * localization tests share one Localization instance across the process, so each one puts English
 * back before it ends.
 */
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf8.h"
#include "platform/foundation/Uuid.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Json, MissingValueRule)
{
    Json object = { { "null", nullptr }, { "empty", "" }, { "nulltext", "<null>" }, { "zero", 0 }, { "text", "x" } };
    // Absent keys reach isMissing as a null pointer, so JSON null, empty text, the placeholder
    // text and no value at all all count as missing.
    for (const char* key : { "null", "empty", "nulltext", "absent" })
        EXPECT_TRUE(isMissing(object.contains(key) ? &object[key] : nullptr)) << key;
    EXPECT_FALSE(isMissing(&object["zero"]));
    EXPECT_FALSE(isMissing(&object["text"]));
}

TEST(Json, LeadingNumberReaders)
{
    struct Case {
        const char* text;
        std::int32_t i32;
        std::int64_t i64;
    };
    // Leading spaces and one sign are skipped, reading stops at the first non-digit, no digits
    // give 0, and overflow saturates: 3000000000 is INT32_MAX in 32 bits but exact in 64.
    const Case cases[] = {
        { "640abc", 640, 640 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "  -12", -12, -12 },
        { "+7x", 7, 7 },
        { "3000000000", INT32_MAX, 3000000000LL },
        { "-3000000000", INT32_MIN, -3000000000LL },
        { "99999999999999999999", INT32_MAX, INT64_MAX },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadingInt32(c.text), c.i32) << c.text;
        EXPECT_EQ(leadingInt64(c.text), c.i64) << c.text;
    }
    EXPECT_EQ(parseJson("{not json"), std::nullopt);
    EXPECT_EQ(textAt(Json { { "code", 8 } }, "code"), "8");
    Json textNumber = "15abc";
    // A string value follows the same leading-number rule: 15abc gives 15.
    EXPECT_EQ(int64Of(&textNumber), 15);
}

TEST(Json, NestingBeyondTheCapIsNotJson)
{
    auto nested = [](int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth, '[', ']')).has_value());
    EXPECT_EQ(parseJson(nested(kMaxJsonDepth + 1, '[', ']')), std::nullopt);
    // Deep enough to overflow the stack of anything that walks it.
    EXPECT_EQ(parseJson(nested(100000, '[', ']')), std::nullopt);
    std::string objects;
    // The loop runs kMaxJsonDepth + 1 times, one level past the cap, so objects are shown to count
    // toward the depth just as arrays do.
    for (int i = 0; i <= kMaxJsonDepth; ++i)
        objects += R"({"a":)";
    objects += "1" + std::string(kMaxJsonDepth + 1, '}');
    EXPECT_EQ(parseJson(objects), std::nullopt);
}

TEST(Utf8, EncodesEveryScalarValueAndRefusesTheRest)
{
    struct Case {
        std::uint32_t code;
        const char* bytes;
    } cases[] = {
        { 0x41, "A" },
        { 0x7F, "\x7F" },
        { 0x80, "\xC2\x80" },
        { 0x7FF, "\xDF\xBF" },
        { 0x800, "\xE0\xA0\x80" },
        { 0x4E2D, "\xE4\xB8\xAD" },
        { 0xFFFF, "\xEF\xBF\xBF" },
        { 0x10000, "\xF0\x90\x80\x80" },
        { 0x10FFFF, "\xF4\x8F\xBF\xBF" },
    };
    for (const auto& c : cases) {
        // Starting from x proves the bytes are appended; the cases hold the first and last scalar
        // of each encoded length from one to four bytes.
        std::string out = "x";
        EXPECT_TRUE(appendUtf8(out, c.code)) << c.code;
        EXPECT_EQ(out, std::string("x") + c.bytes) << c.code;
    }
    // Surrogates and values above 0x10FFFF are refused and leave the string untouched.
    for (std::uint32_t refused : { 0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu }) {
        std::string out = "x";
        EXPECT_FALSE(appendUtf8(out, refused)) << refused;
        EXPECT_EQ(out, "x");
    }
}

class LocalizationTest : public testsupport::ProcessFixture { };

TEST_F(LocalizationTest, LooksUpTablesWithTheKeyAsFallback)
{
    EXPECT_EQ(localized("GLOBAL_APP_LANGUAGE"), "us");
    // A key found in no table comes back as itself.
    EXPECT_EQ(localized("NO_SUCH_KEY"), "NO_SUCH_KEY");
    Localization::shared().setLanguage("zh");
    EXPECT_EQ(localized("GLOBAL_APP_LANGUAGE"), "cn");
    // This runs even when a check above fails, since EXPECT_EQ does not stop the test, so later
    // tests find the default language.
    Localization::shared().setLanguage("en");
}

TEST_F(LocalizationTest, FormatSubstitutesArgumentsAndNeverReadsMissingOnes)
{
    EXPECT_EQ(formatText("%@ of %@", { "3", "9" }), "3 of 9");
    EXPECT_EQ(formatText("%2$@ before %1$@", { "a", "b" }), "b before a");
    // %% gives one percent sign, while %d still takes the next argument as text.
    EXPECT_EQ(formatText("%d%% done", { "50" }), "50% done");
    // Conversions a table text might carry with no argument stay literal.
    EXPECT_EQ(formatText("%s %n %x %@", {}), "%s %n %x %@");
    EXPECT_EQ(formatText("trailing %", { "x" }), "trailing %");
}

TEST_F(LocalizationTest, RedactionKeepsSecretsOutOfTheLog)
{
    // Secrets of different lengths and endings look the same in the log.
    for (std::string secret : { "eyJhbGciOiJIUzI1NiJ9.secret", "731010", "x", "abcdefghij12" })
        EXPECT_EQ(redacted(secret), "<redacted>") << secret;
    EXPECT_EQ(redacted(""), "<empty>");
}

TEST(Uuid, IsVersionFourAndUnique)
{
    auto a = makeUuidString();
    ASSERT_EQ(a.size(), 36u);
    // Hyphens sit at 8, 13, 18 and 23, the version digit 4 at 14 and a variant digit of 8, 9, A or
    // B at 19, with uppercase hex only.
    for (std::size_t i : { 8u, 13u, 18u, 23u })
        EXPECT_EQ(a[i], '-') << a;
    EXPECT_EQ(a[14], '4') << a;
    EXPECT_NE(std::string("89AB").find(a[19]), std::string::npos) << a;
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << a;
    EXPECT_NE(a, makeUuidString());
}

} // namespace
