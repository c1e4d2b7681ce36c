/*
 * Checks the bundled English and Chinese string tables: both must have the same keys, and the
 * count formats must take exactly one number in each language.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Localization.h"
#include "tests/support/ProcessFixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

using namespace platform;

namespace {

std::set<std::string> keysOf(const std::string& language)
{
    // A missing file, bad JSON or a table that is not an object gives an empty set, so the English
    // non-empty assertion catches a missing table.
    std::ifstream in(Bundle::main().pathForResource(language, "json", "strings"));
    std::stringstream text;
    text << in.rdbuf();
    auto table = parseJson(text.str());
    std::set<std::string> keys;
    if (table && table->is_object()) {
        for (auto it = table->begin(); it != table->end(); ++it)
            keys.insert(it.key());
    }
    return keys;
}

} // namespace

class StringTablesTest : public testsupport::ProcessFixture { };

TEST_F(StringTablesTest, BothLanguagesCarryTheSameKeys)
{
    auto english = keysOf("en");
    auto chinese = keysOf("zh");
    ASSERT_FALSE(english.empty());
    for (const auto& key : english)
        EXPECT_TRUE(chinese.contains(key)) << key << " has no Chinese text";
    for (const auto& key : chinese)
        EXPECT_TRUE(english.contains(key)) << key << " has no English text";
}

// The clock and the online counts fill exactly one number into these texts.
TEST_F(StringTablesTest, CountFormatsTakeExactlyOneNumber)
{
    for (const char* language : { "en", "zh" }) {
        Localization::shared().setLanguage(language);
        for (const char* key : { "CLASS_DOING_TIME_TITLE", "CLASS_END_TIME_TITLE", "ONLINE_COUNT" }) {
            // A result equal to the key means the key was not found; a leftover '%' means a
            // placeholder was left unfilled.
            auto text = localizedFormat(key, { "73" });
            EXPECT_NE(text, key) << language;
            EXPECT_NE(text.find("73"), std::string::npos) << language << " " << key;
            EXPECT_EQ(text.find('%'), std::string::npos) << language << " " << key << ": " << text;
        }
    }
    // The language setting is shared, so the test restores English for the tests that follow.
    Localization::shared().setLanguage("en");
}
