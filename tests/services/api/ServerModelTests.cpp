/*
 * Checks how two server answer models read JSON. QVSetConfigData reads "newVer" into app->ver and
 * leaves app unset when the offer is missing or is not an object. QVLoginDataModel turns numbers
 * and booleans into text and a numeric text into the integer code, and leaves absent or null keys
 * unset.
 */
#include "services/api/models/QVLoginDataModel.h"
#include "services/api/models/QVSetConfigData.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

TEST(ServerModels, ConfigurationAnswerReadsTheUpdateOfferAndItsRenamedVersion)
{
    auto config = QVSetConfigData::fromJson(Json::parse(R"({
        "agoraAppId": "app-1",
        "app": {"newVer": "2.4.0", "update": "2", "updateMsg": "Please update", "updateUrl": "https://example.test/get"}
    })"));
    EXPECT_EQ(config.agoraAppId, "app-1");
    ASSERT_TRUE(config.app);
    EXPECT_EQ(config.app->ver, "2.4.0");
    EXPECT_EQ(config.app->update, "2");
    EXPECT_EQ(config.app->updateMsg, "Please update");
    EXPECT_EQ(config.app->updateUrl, "https://example.test/get");

    auto withoutOffer = QVSetConfigData::fromJson(Json::parse(R"({"agoraAppId": "app-1"})"));
    EXPECT_FALSE(withoutOffer.app) << "a missing offer stays unset";
    auto offerNotAnObject = QVSetConfigData::fromJson(Json::parse(R"({"app": "soon"})"));
    EXPECT_FALSE(offerNotAnObject.app);
}

TEST(ServerModels, LoginAnswerTurnsNumbersIntoTextAndLeavesAbsentOrNullKeysUnset)
{
    auto login = QVLoginDataModel::fromJson(Json::parse(R"({
        "user_id": 2147483650, "token": "tk", "user_type": 1, "meeting_id": null,
        "config": {"screen_sharing": true, "play_volume": 80},
        "code": "7", "extra": [1, 2]
    })"));
    // 2147483650 is above the 32-bit signed maximum 2147483647, yet its text is kept digit for
    // digit.
    EXPECT_EQ(login.user_id, "2147483650");
    EXPECT_EQ(login.token, "tk");
    EXPECT_EQ(login.user_type, "1");
    EXPECT_EQ(login.meeting_id, std::nullopt);
    // The text "7" becomes the number 7.
    EXPECT_EQ(login.code, 7) << "a numeric text becomes the integer field's number";
    EXPECT_EQ(login.msg, std::nullopt);
    ASSERT_TRUE(login.config);
    // The boolean true is read as "1".
    EXPECT_EQ(login.config->screen_sharing, "1");
    EXPECT_EQ(login.config->play_volume, "80");
    EXPECT_EQ(login.config->recording, std::nullopt);

    // With no "config" key, config stays unset.
    auto noConfig = QVLoginDataModel::fromJson(Json::parse(R"({"token": "tk"})"));
    EXPECT_FALSE(noConfig.config);
}

} // namespace
