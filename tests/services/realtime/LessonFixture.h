/*
 * Shared fixture for lesson tests: it sets the configured application id, saves user 1001 and
 * takes a fixed lesson access, with simulated messaging and media services behind it. SetUp runs
 * the process fixture's reset before storing anything. Tests can build a changed lesson with
 * makeLesson and take it through takeLessonAccess the same way SetUp does.
 */
#pragma once

#include "platform/rtc/SimulatedMediaService.h"
#include "platform/rtc/SimulatedRtcEngine.h"
#include "platform/rtm/SimulatedMessagingParticipant.h"
#include "platform/rtm/SimulatedMessagingService.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "tests/support/JoinedMessagingParticipant.h"
#include "tests/support/ProcessFixture.h"

#include <memory>
#include <string>

// A lesson as the login road leaves it: the configuration's application id,
// the logged-in user 1001 (the teacher) and a lesson access with the
// students 2002 and 3003, channel "lesson-42" and group "group-42".
class LessonFixture : public testsupport::ProcessFixture {
protected:
    static constexpr const char* kAppId = "app-1";
    static constexpr const char* kChannel = "lesson-42";
    static constexpr const char* kGroup = "group-42";

    void SetUp() override
    {
        ProcessFixture::SetUp();
        QVConfigManager::shareInstance()->setAgoraAppId(std::string(kAppId));
        QVAccount::saveUserID(std::string("1001"));
        takeLessonAccess(makeLesson());
    }

    static std::shared_ptr<QVClassDataModel> makeLesson()
    {
        auto lesson = std::make_shared<QVClassDataModel>();
        lesson->channel_key = "channel-key";
        lesson->channel_name = kChannel;
        // The lesson's uid, 9999, is a different value from the logged-in user id 1001.
        lesson->uid = "9999";
        lesson->im_group_id = kGroup;
        lesson->rtm_token = "rtm-token";
        lesson->play_volume = 80;
        lesson->record_volume = 90;
        lesson->audio_profile = 4;
        lesson->audio_scenario = 5;
        // User 1001 gets type "1"; both students get "0".
        for (auto [uid, type] : { std::pair { "1001", "1" }, { "2002", "0" }, { "3003", "0" } }) {
            ZRUserInfoModel user;
            user.uid = uid;
            user.type = type;
            lesson->user_list.push_back(user);
        }
        return lesson;
    }

    static void takeLessonAccess(const std::shared_ptr<QVClassDataModel>& lesson)
    {
        QVSecretKeyManager::shareManager()->updateQVSKeys(lesson);
        // The lesson's video encoder configuration is saved together with the keys, so code that
        // reads the configuration sees this lesson's values.
        QVConfigManager::shareInstance()->saveVideoEncoderConfiguration(lesson->videoEncoderConfiguration);
    }

    platform::SimulatedMessagingService& messaging() { return *platform::SimulatedMessagingService::shared(); }
    platform::SimulatedMediaService& media() { return *platform::SimulatedMediaService::shared(); }
    // Advances by the longer of the two delivery delays, so anything sent now has arrived on both
    // services.
    void settle() { advance(std::max(messaging().deliveryDelay(), media().deliveryDelay())); }

    // A participant of the lesson on the messaging service, logged in and in the channel.
    std::shared_ptr<platform::SimulatedMessagingParticipant> remoteInChannel(const std::string& userId)
    {
        // The application id serves as the messaging key here, and the participant joins the
        // lesson's channel, not its group.
        return testsupport::joinedMessagingParticipant(kAppId, userId, kChannel, [this] { settle(); });
    }
};
