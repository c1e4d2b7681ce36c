/*
 * Exercises two process-wide stores filled from a lesson. QVSecretKeyManager takes a shared
 * lesson-access model and exposes its keys and user table. QVConfigManager keeps the media
 * application id under a UserDefaults key and holds the video encoder settings. The checks show
 * that each update replaces the earlier values instead of merging with them, that a null update
 * clears everything, and that ProcessState::resetAllForTesting gives both stores back empty.
 */
#include "platform/foundation/ProcessState.h"
#include "platform/foundation/UserDefaults.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "tests/support/ProcessFixture.h"

#include <gtest/gtest.h>

using platform::Json;

namespace {

class LessonKeysTest : public testsupport::ProcessFixture {
protected:
    // Wraps a parsed object in the shared pointer that updateQVSKeys takes. The manager keeps this
    // same pointer, as the obj() comparisons check.
    static std::shared_ptr<QVClassDataModel> answer(const Json& data)
    {
        return std::make_shared<QVClassDataModel>(QVClassDataModel::fromJson(data));
    }
    // Builds a user entry whose name repeats its id. The type is a Json so that tests can pass
    // text, a number or null.
    static Json user(const char* uid, Json type) { return { { "uid", uid }, { "name", uid }, { "type", type } }; }
};

TEST_F(LessonKeysTest, AnswerIsKeptWithTheLocalUserIdAndKeysCopied)
{
    // The saved local user id must override the "999" given in the answer. The app id comes from
    // the config store, not from the answer.
    QVAccount::saveUserID("42");
    QVConfigManager::shareInstance()->setAgoraAppId("app-1");
    auto access = answer({ { "channel_key", "ck" }, { "channel_name", "room-9" }, { "signaling_key", "sk" },
        { "uid", "999" }, { "rtm_token", "rt" }, { "im_group_id", "g1" }, { "easemob_app_key", "ek" },
        { "play_volume", 80 }, { "record_volume", "120" }, { "audio_profile", 4 }, { "audio_scenario", 5 } });

    auto keys = QVSecretKeyManager::shareManager();
    keys->updateQVSKeys(access);

    EXPECT_EQ(access->uid, "42") << "the caller's answer must show the local user's id";
    EXPECT_EQ(keys->obj(), access);
    EXPECT_EQ(keys->uid(), "42");
    EXPECT_EQ(keys->appId(), "app-1");
    EXPECT_EQ(keys->channelKey(), "ck");
    EXPECT_EQ(keys->channelName(), "room-9");
    EXPECT_EQ(keys->signalingkey(), "sk");
    EXPECT_EQ(keys->rtm_token(), "rt");
    EXPECT_EQ(keys->im_group_id(), "g1");
    EXPECT_EQ(keys->easemob_app_key(), "ek");
    EXPECT_EQ(keys->play_volume(), 80);
    // record_volume arrives as the text "120" and reads back as the integer 120.
    EXPECT_EQ(keys->record_volume(), 120);
    EXPECT_EQ(keys->audio_profile(), 4);
    EXPECT_EQ(keys->audio_scenario(), 5);
}

TEST_F(LessonKeysTest, UserTableDecidesTeacherAndAssistantAndIsRebuiltEachTime)
{
    auto keys = QVSecretKeyManager::shareManager();
    // Teacher entries appear both as the text "1" and as the number 1. The entry without a uid and
    // the bare string are left out of the table, while entry 50, whose type is null, is still
    // kept.
    keys->updateQVSKeys(answer({ { "teacher_id", "1" }, { "student_id", "2" }, { "assistant_id", "3" },
        { "user_list", Json::array({ user("10", "1"), user("11", 1), user("20", "0"), user("30", "3"),
                           user("40", "2"), Json { { "name", "no id" } }, user("50", nullptr), "not a user" }) } }));

    EXPECT_EQ(keys->teacher_id(), "11") << "the last teacher entry wins";
    EXPECT_EQ(keys->assistant_id(), "30");
    EXPECT_EQ(keys->student_id(), "2") << "a student entry never changes the student id";
    std::vector<std::string> ids;
    for (const auto& [id, entry] : keys->userInfoDic())
        ids.push_back(id);
    // The table holds exactly the six entries that carry an id, in this order.
    EXPECT_EQ(ids, (std::vector<std::string> { "10", "11", "20", "30", "40", "50" }));

    // The second update has only a student entry, and the table is rebuilt from it alone. No
    // teacher from the list overrides the top-level "1" any more, and the assistant becomes unset
    // because this answer names none.
    keys->updateQVSKeys(answer({ { "teacher_id", "1" }, { "user_list", Json::array({ user("20", "0") }) } }));
    EXPECT_EQ(keys->userInfoDic().size(), 1u);
    EXPECT_EQ(keys->teacher_id(), "1");
    EXPECT_EQ(keys->assistant_id(), std::nullopt);
}

TEST_F(LessonKeysTest, NoAnswerClearsEveryKey)
{
    QVAccount::saveUserID("42");
    auto keys = QVSecretKeyManager::shareManager();
    keys->updateQVSKeys(answer({ { "channel_key", "ck" }, { "channel_name", "room" }, { "play_volume", 3 },
        { "user_list", Json::array({ user("10", "1") }) } }));
    // A null model resets every field, including the user id copied from the account, and sets the
    // numeric volume back to zero.
    keys->updateQVSKeys(nullptr);
    EXPECT_EQ(keys->channelKey(), std::nullopt);
    EXPECT_EQ(keys->channelName(), std::nullopt);
    EXPECT_EQ(keys->uid(), std::nullopt);
    EXPECT_EQ(keys->teacher_id(), std::nullopt);
    EXPECT_EQ(keys->play_volume(), 0);
    EXPECT_TRUE(keys->userInfoDic().empty());
    EXPECT_EQ(keys->obj(), nullptr);
}

TEST_F(LessonKeysTest, ApplicationIdIsStoredWithMissingAsEmptyText)
{
    auto config = QVConfigManager::shareInstance();
    // Before anything is saved, the id reads as empty text, not as unset.
    EXPECT_EQ(config->getAgoraAppID(), "");

    // Saving no configuration writes nothing under the key.
    config->saveConfigInfo(std::nullopt);
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("QVConfig_AgoraAppId"), nullptr);
    config->saveConfigInfo(QVSetConfigData::fromJson({ { "agoraAppId", "app-7" } }));
    EXPECT_EQ(config->agoraAppId(), "app-7");
    // Opening a new UserDefaults on the same path shows that the id reached the file.
    EXPECT_EQ(platform::UserDefaults(platform::UserDefaults::standard().path()).stringForKey("QVConfig_AgoraAppId"), "app-7");

    // The placeholder "<null>", empty text and no value are each stored as empty text and read
    // back as empty text.
    for (const auto& missing : { std::optional<std::string>("<null>"), std::optional<std::string>(""), std::optional<std::string>() }) {
        QVConfigManager::saveAgoraAppID(missing);
        EXPECT_EQ(platform::UserDefaults::standard().stringForKey("QVConfig_AgoraAppId"), "");
        EXPECT_EQ(config->getAgoraAppID(), "");
    }
    QVConfigManager::saveAgoraAppID("app-8");
    // initConfigInformation reloads the manager's id from the stored value written just before.
    config->initConfigInformation();
    EXPECT_EQ(config->agoraAppId(), "app-8");
}

TEST_F(LessonKeysTest, EncoderSettingsAreReplacedAndClearedByEachAccess)
{
    auto config = QVConfigManager::shareInstance();
    auto access = QVClassDataModel::fromJson({ { "videoEncoderConfiguration", { { "vec_bitrate", 400 }, { "vec_dimensions_width", "640" } } } });
    // Only the fields present in the encoder configuration are set; the others stay unset. The
    // number 400 is kept as the text "400".
    config->saveVideoEncoderConfiguration(access.videoEncoderConfiguration);
    EXPECT_EQ(config->vec_bitrate(), "400");
    EXPECT_EQ(config->vec_dimensions_width(), "640");
    EXPECT_EQ(config->vec_frameRate(), std::nullopt);

    // Passing no configuration clears the fields set earlier instead of keeping them.
    config->saveVideoEncoderConfiguration(std::nullopt);
    EXPECT_EQ(config->vec_bitrate(), std::nullopt);
    EXPECT_EQ(config->vec_dimensions_width(), std::nullopt);
}

TEST_F(LessonKeysTest, StoresAreProcessWideAndFreshAfterReset)
{
    auto keys = QVSecretKeyManager::shareManager();
    // Each accessor returns the same object on every call.
    EXPECT_EQ(keys, QVSecretKeyManager::shareManager());
    EXPECT_EQ(QVConfigManager::shareInstance(), QVConfigManager::shareInstance());
    keys->setChannelName("room");
    QVConfigManager::shareInstance()->setAgoraAppId("app");

    // After the reset, both accessors hand out stores that no longer have the values set above.
    platform::ProcessState::resetAllForTesting();
    EXPECT_EQ(QVSecretKeyManager::shareManager()->channelName(), std::nullopt);
    EXPECT_EQ(QVConfigManager::shareInstance()->agoraAppId(), std::nullopt);
}

} // namespace
