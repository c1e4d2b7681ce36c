/*
 * Tests QVAccount and QVUserDefaults, which keep login and lesson values in the standard
 * UserDefaults file. Reading through reloaded() proves that a value reached the file, while
 * reading through the getters shows how stored values are turned into text. Together the tests fix
 * the rules for values that are missing, blanked, or of another type than text.
 */
#include "platform/foundation/UserDefaults.h"
#include "services/account/QVAccount.h"
#include "services/account/QVUserDefaults.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using platform::Json;
using platform::UserDefaults;

namespace {

class QVAccountTest : public testsupport::ProcessFixture {
protected:
    // What a fresh process would read from the file now.
    static UserDefaults reloaded() { return UserDefaults(UserDefaults::standard().path()); }

    static QVLoginDataModel login(Json data) { return QVLoginDataModel::fromJson(data); }
    // A complete login answer whose config grants screen sharing. The second login in a test
    // leaves config out to check that the flag is removed.
    static Json answer(const char* token, const char* uid)
    {
        return { { "token", token }, { "user_id", uid }, { "user_type", "1" }, { "meeting_id", "m7" },
            { "config", { { "screen_sharing", "1" } } } };
    }
};

TEST_F(QVAccountTest, MissingRuleTellsBlankedFromNeverWritten)
{
    EXPECT_EQ(QVAccount::getToken(), std::nullopt);

    struct Case {
        Json stored;
        std::optional<std::string> read;
    };
    // The placeholder "<null>" and empty text both read as empty text, and a number reads as its
    // decimal text. Only a key that was never written reads as unset.
    const Case cases[] = {
        { "<null>", "" },
        { "", "" },
        { "abc", "abc" },
        { 42, "42" },
    };
    for (const auto& c : cases) {
        QVUserDefaults::setValue(c.stored, "token");
        EXPECT_EQ(QVAccount::getToken(), c.read) << c.stored;
    }

    // Saving no token removes the key from the file instead of blanking it.
    QVAccount::saveToken(std::nullopt);
    EXPECT_EQ(QVAccount::getToken(), std::nullopt);
    EXPECT_EQ(reloaded().objectForKey("token"), nullptr);
}

TEST_F(QVAccountTest, LoginAnswerIsOnDiskAndAnAnswerWithoutConfigRemovesSharing)
{
    // Saving no account answer writes nothing at all.
    QVAccount::saveAccountInfo(std::nullopt);
    EXPECT_TRUE(UserDefaults::standard().values().empty());

    QVAccount::saveAccountInfo(login(answer("t1", "42")));
    // This answer has no config, so the earlier screen_sharing value is removed. Its numeric
    // user_id 43 is stored as the text "43".
    QVAccount::saveAccountInfo(login({ { "token", "t2" }, { "user_id", 43 }, { "user_type", "0" }, { "meeting_id", "m8" } }));

    auto disk = reloaded();
    EXPECT_EQ(disk.stringForKey("token"), "t2");
    EXPECT_EQ(disk.stringForKey("uid"), "43");
    EXPECT_EQ(disk.stringForKey("user_type"), "0");
    EXPECT_EQ(disk.stringForKey("meeting_id"), "m8");
    EXPECT_EQ(disk.objectForKey("screen_sharing"), nullptr);

    // The rebuilt answer still carries a config object, with screen sharing unset.
    auto rebuilt = QVAccount::getAccountInfo();
    EXPECT_EQ(rebuilt.token, "t2");
    EXPECT_EQ(rebuilt.user_id, "43");
    EXPECT_EQ(rebuilt.user_type, "0");
    EXPECT_EQ(rebuilt.meeting_id, "m8");
    ASSERT_TRUE(rebuilt.config);
    EXPECT_EQ(rebuilt.config->screen_sharing, std::nullopt);
}

TEST_F(QVAccountTest, LeavingBlanksLessonValuesAndKeepsLessonCodeAndAppId)
{
    QVAccount::saveAccountInfo(login(answer("t1", "42")));
    QVAccount::saveLatestLoginAccount("CODE1");
    QVAccount::saveUserJoinClassTime("1700000000");
    QVAccount::saveShareUserID("42");
    QVAccount::saveMuteAllUserID("42");
    QVAccount::saveUserVideoStreamStatus("1");
    QVUserDefaults::setValue(Json("app-1"), "QVConfig_AgoraAppId");

    // Lesson values are blanked to empty text rather than removed. The latest login code, the
    // stored app id and the video stream status are left as they were.
    QVAccount::removeUserAllInfo();

    auto disk = reloaded();
    for (const char* key : { "token", "uid", "user_type", "meeting_id", "ctime", "screen_sharing", "muteAllUserID", "shareUserID" })
        EXPECT_EQ(disk.stringForKey(key), "") << key << " is not blanked";
    EXPECT_EQ(QVAccount::getToken(), "");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "CODE1");
    EXPECT_EQ(disk.stringForKey("QVConfig_AgoraAppId"), "app-1");
    EXPECT_TRUE(QVAccount::getUserVideoStreamStatus());
}

TEST_F(QVAccountTest, VideoStreamStatusIsOnOnlyForOne)
{
    EXPECT_FALSE(QVAccount::getUserVideoStreamStatus());
    // Only the text "1" counts as on. With nothing stored, the status reads as off.
    for (auto [stored, on] : { std::pair { "1", true }, { "2", false }, { "0", false }, { "", false } }) {
        QVAccount::saveUserVideoStreamStatus(stored);
        EXPECT_EQ(QVAccount::getUserVideoStreamStatus(), on) << stored;
    }
}

TEST_F(QVAccountTest, StoredListsReadBackAsLists)
{
    EXPECT_EQ(QVUserDefaults::getMutArrayWithKey("list"), std::nullopt);
    QVUserDefaults::setValue(Json::array({ "a", 1 }), "list");
    EXPECT_EQ(QVUserDefaults::getMutArrayWithKey("list"), Json::array({ "a", 1 }));
    QVUserDefaults::setValue(Json("not a list"), "list");
    // A stored value that is not an array reads as an empty array, while a missing key reads as
    // unset.
    EXPECT_EQ(QVUserDefaults::getMutArrayWithKey("list"), Json::array());
}

} // namespace
