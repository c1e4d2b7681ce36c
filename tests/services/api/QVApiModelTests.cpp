/*
 * End-to-end tests of QVApiModel against the local lesson service. They cover logging in with a
 * lesson code, fetching the startup configuration, lesson access (direct or by role), presence
 * logs, and renewing media and messaging access. Each completion is awaited on the main loop. The
 * tests then inspect what reached QVAccount, QVSecretKeyManager and QVConfigManager, the request
 * bodies the service received, and the messages that would have been shown. Two rules recur:
 * stored values are in place by the time a completion runs, and a failed call stores nothing.
 */
#include "tests/services/api/ApiTestFixture.h"

#include "platform/foundation/BackgroundQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/HttpTransfer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "services/account/QVAccount.h"
#include "services/account/QVConfigManager.h"
#include "services/account/QVSecretKeyManager.h"
#include "services/api/LessonAccessRefusal.h"
#include "services/api/QVApiModel.h"
#include "tests/platform/net/SilentServer.h"

using namespace apitest;
using platform::Json;
using platform::parseJson;

namespace {

class ApiModelTest : public ApiFixture {
protected:
    // Starts a code login and runs the main loop until the completion reports. If it never
    // reports, the login counts as failed.
    bool login(const char* code)
    {
        std::optional<bool> result;
        QVApiModel::loginSystem(code, [&](bool succeeded) { result = succeeded; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }

    // Requests lesson access through either the plain call or the role-based one. A completion
    // that never runs yields false and a null model.
    std::pair<bool, std::shared_ptr<QVClassDataModel>> access(const char* meetingId, bool byRole = false)
    {
        std::optional<std::pair<bool, std::shared_ptr<QVClassDataModel>>> result;
        auto completion = [&](bool succeeded, std::shared_ptr<QVClassDataModel> model) {
            result.emplace(succeeded, std::move(model));
        };
        if (byRole)
            QVApiModel::joinClaseeRoom(meetingId, completion);
        else
            QVApiModel::userAccessClassRoom(meetingId, completion);
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::make_pair(false, nullptr));
    }
};

TEST_F(ApiModelTest, ConfigurationAtStartSetsTheMediaAppIdAndReadsTheUpdateOffer)
{
    std::optional<std::pair<bool, std::optional<QVSetConfigData>>> result;
    QVApiModel::initConfigGet([&](bool ok, std::optional<QVSetConfigData> config) { result.emplace(ok, config); });
    ASSERT_TRUE(result) << "the configuration completes before the call returns";
    EXPECT_TRUE(result->first);
    ASSERT_TRUE(result->second && result->second->app);
    EXPECT_EQ(result->second->app->ver, "3.1.0");
    EXPECT_EQ(result->second->app->update, "2");
    // A successful configuration stores the media app id both in the manager and under its file
    // key.
    EXPECT_EQ(QVConfigManager::shareInstance()->agoraAppId(), "media-app-1");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("QVConfig_AgoraAppId"), "media-app-1");

    // A canned answer without an update offer still succeeds and replaces the id.
    service().setCannedAnswer("Init/getPCConfig", { 200, R"({"code": 0, "data": {"agoraAppId": "media-app-2"}})" });
    result.reset();
    QVApiModel::initConfigGet([&](bool ok, std::optional<QVSetConfigData> config) { result.emplace(ok, config); });
    ASSERT_TRUE(result && result->first && result->second);
    EXPECT_FALSE(result->second->app) << "no offer: the caller reads no update";
    EXPECT_EQ(QVConfigManager::shareInstance()->agoraAppId(), "media-app-2");

    // The server here never answers, and the synchronous timeout is cut to 0.3 seconds, so the
    // call fails with no configuration.
    testsupport::SilentServer silent;
    LessonServiceAddress::setBaseUrl(silent.url());
    QVHttpClient::sharedInstance()->setSynchronousTimeout(0.3);
    result.reset();
    QVApiModel::initConfigGet([&](bool ok, std::optional<QVSetConfigData> config) { result.emplace(ok, config); });
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->first);
    EXPECT_FALSE(result->second);
    EXPECT_EQ(QVConfigManager::shareInstance()->agoraAppId(), "media-app-2") << "a failure keeps the id";
}

TEST_F(ApiModelTest, CodeLoginStoresTheAnswerAndTheCodeAndNothingOnFailure)
{
    ASSERT_TRUE(login("5001"));
    EXPECT_EQ(onlyBodyFor("User/loginCode")["code"], "5001");
    // The service issued exactly one login token for user 11, and that token is the one stored.
    const auto issued = service().loginTokensOf("11");
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(QVAccount::getToken(), issued.back());
    // The answer's user id, user type, meeting id and screen sharing flag are stored, and the code
    // is remembered as the latest login.
    EXPECT_EQ(QVAccount::getUserID(), "11");
    EXPECT_EQ(QVAccount::getUserIdentity(), "1");
    EXPECT_EQ(QVAccount::getMeetingID(), "700");
    EXPECT_EQ(QVAccount::getShare(), "1");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5001");

    // An unknown code: the service's message is shown and nothing changes.
    EXPECT_FALSE(login("0000"));
    // Exactly one message is shown, and it is the service's own text.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].first, "Unknown lesson code.");
    EXPECT_EQ(QVAccount::getToken(), issued.back());
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5001");

    // Success without data is no login either.
    service().setCannedAnswer("User/loginCode", { 200, R"({"code": 0, "msg": "ok"})" });
    // A code-0 answer without data fails and leaves the earlier login in place, including the
    // latest code.
    EXPECT_FALSE(login("5003"));
    EXPECT_EQ(QVAccount::getUserID(), "11");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5001");
}

TEST_F(ApiModelTest, LessonAccessFillsTheKeysTheUserTableTheEncoderAndTheJoinTime)
{
    // The keys' appId is read from QVConfigManager, so it is set here before the access.
    QVConfigManager::shareInstance()->setAgoraAppId("media-app-1");
    ASSERT_TRUE(login("5010"));
    // Clears the login request so that only the access request is counted below.
    service().clearRequests();
    auto [ok, model] = access("700");
    ASSERT_TRUE(ok);
    ASSERT_TRUE(model);

    Json body = onlyBodyFor("Meeting/userAccess");
    EXPECT_EQ(body["meeting_id"], "700");
    EXPECT_EQ(body["token"], service().loginTokensOf("4000000000").back()) << "the stored login goes with the request";

    auto keys = QVSecretKeyManager::shareManager();
    EXPECT_EQ(keys->channelName(), "lesson-700");
    EXPECT_EQ(keys->channelKey(), "secret-channel-key");
    // The expected rtm token is the one the service hands this user, not the text written in the
    // lesson.
    EXPECT_EQ(keys->rtm_token(), service().messagingTokens().tokenOf("4000000000")) << "the caller's own messaging token";
    EXPECT_EQ(keys->im_group_id(), "group-700");
    EXPECT_EQ(keys->appId(), "media-app-1");
    // The meeting's uid "0" is replaced by the logged-in user's id.
    EXPECT_EQ(keys->uid(), "4000000000");
    EXPECT_EQ(model->uid, "4000000000") << "the caller's model carries the local user's id";
    EXPECT_EQ(keys->obj(), model);
    EXPECT_EQ(keys->teacher_id(), "11") << "the user list's teacher wins over the top-level id";
    EXPECT_EQ(keys->assistant_id(), "13");
    EXPECT_EQ(keys->student_id(), "4000000000");
    EXPECT_EQ(keys->userInfoDic().size(), 3u);
    // The lesson gives record_volume as the text "110", which reads as an integer.
    EXPECT_EQ(keys->record_volume(), 110);
    // The start time is the service's start minus the 600 seconds given as start_in_seconds.
    EXPECT_EQ(model->start_time, std::to_string(service().startedAt() - 600));

    auto config = QVConfigManager::shareInstance();
    EXPECT_EQ(config->vec_bitrate(), "400");
    EXPECT_EQ(config->vec_dimensions_width(), "640");
    EXPECT_EQ(config->vec_frameRate(), "15");
    // The lesson has no vec_mirrorMode, so it stays unset.
    EXPECT_EQ(config->vec_mirrorMode(), std::nullopt);
    EXPECT_EQ(QVAccount::getUserJoinClassTime(), std::to_string(serviceTime));
}

TEST_F(ApiModelTest, StoredValuesAreInPlaceBeforeTheCompletionRuns)
{
    QVConfigManager::shareInstance()->setAgoraAppId("media-app-1");
    std::optional<std::string> tokenSeen;
    std::optional<std::string> codeSeen;
    bool loggedIn = false;
    // The completion reads the stores itself, so these expectations show that the login values
    // were saved before it ran.
    QVApiModel::loginSystem("5010", [&](bool succeeded) {
        loggedIn = succeeded;
        tokenSeen = QVAccount::getToken();
        codeSeen = QVAccount::getLatestLoginAccount();
    });
    ASSERT_TRUE(waitUntil([&] { return tokenSeen.has_value(); }));
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(tokenSeen, service().loginTokensOf("4000000000").back());
    EXPECT_EQ(codeSeen, "5010");

    std::optional<std::string> channelSeen;
    std::optional<std::string> joinTimeSeen;
    // The same holds for lesson access: the channel name and the join time can already be read
    // inside the completion.
    QVApiModel::userAccessClassRoom("700", [&](bool, std::shared_ptr<QVClassDataModel>) {
        channelSeen = QVSecretKeyManager::shareManager()->channelName().value_or("");
        joinTimeSeen = QVAccount::getUserJoinClassTime().value_or("");
    });
    ASSERT_TRUE(waitUntil([&] { return channelSeen.has_value(); }));
    EXPECT_EQ(channelSeen, "lesson-700");
    EXPECT_EQ(joinTimeSeen, std::to_string(serviceTime));
}

TEST_F(ApiModelTest, LessonAccessWithoutDataClearsTheKeysYetSucceedsAndAFailureKeepsThem)
{
    ASSERT_TRUE(login("5001"));
    ASSERT_TRUE(access("700").first);

    EXPECT_FALSE(access("701").first) << "an unknown meeting fails";
    EXPECT_EQ(shown().back().first, "Unknown meeting.");
    EXPECT_EQ(QVSecretKeyManager::shareManager()->channelName(), "lesson-700") << "a failure stores nothing";

    // A success answer carrying only a time makes access succeed with no model. It clears the
    // keys, the user table and the encoder settings, yet still stores the answer's time as the
    // join time.
    service().setCannedAnswer("Meeting/userAccess", { 200, R"({"code": 0, "time": "1800000050"})" });
    auto [ok, model] = access("700");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(model);
    auto keys = QVSecretKeyManager::shareManager();
    EXPECT_EQ(keys->channelName(), std::nullopt);
    EXPECT_EQ(keys->channelKey(), std::nullopt);
    EXPECT_TRUE(keys->userInfoDic().empty());
    EXPECT_EQ(QVConfigManager::shareInstance()->vec_bitrate(), std::nullopt);
    EXPECT_EQ(QVAccount::getUserJoinClassTime(), "1800000050");
}

TEST_F(ApiModelTest, RoleBasedAccessPicksItsPathFromTheStoredIdentity)
{
    // No identity or "0" picks the student path and "3" picks the assistant path. Any other
    // identity, including "7", picks the teacher path.
    struct Case {
        std::optional<std::string> identity;
        const char* path;
    } cases[] = {
        { std::nullopt, "Meeting/studentAccess" },
        { "0", "Meeting/studentAccess" },
        { "3", "Meeting/assistantAccess" },
        { "1", "Meeting/teacherAccess" },
        { "7", "Meeting/teacherAccess" },
    };
    // The lesson service answers a meeting's participants only.
    QVAccount::saveToken(service().issueLoginToken("11"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The first case stores nothing, so it runs with no identity saved; each later case
        // overwrites the one before.
        if (c.identity)
            QVAccount::saveUserIdentity(c.identity);
        service().clearRequests();
        auto [ok, model] = access("700", true);
        EXPECT_TRUE(ok);
        // Each role-based access sends a single request.
        ASSERT_EQ(service().requests().size(), 1u);
        EXPECT_EQ(service().requests()[0].path, c.path);
        EXPECT_EQ(QVSecretKeyManager::shareManager()->channelName(), "lesson-700");
    }
}

TEST_F(ApiModelTest, PresenceLogSendsItsKeysUpToTheFirstMissingValue)
{
    using Text = QVApiModel::Text;
    // Keys are sent in order, and sending stops at the first missing value, so a missing meeting
    // sends an empty body. Actions 0, 1 and 2 become enter, exit and neterr, and any other number
    // becomes empty text.
    struct Case {
        Text meeting, target, upload;
        std::int64_t action;
        Json expected;
    } cases[] = {
        { "700", "11", "13", 0, { { "meeting_id", "700" }, { "target_uid", "11" }, { "upload_uid", "13" }, { "action", "enter" } } },
        { "700", "11", "13", 1, { { "meeting_id", "700" }, { "target_uid", "11" }, { "upload_uid", "13" }, { "action", "exit" } } },
        { "700", "11", "13", 2, { { "meeting_id", "700" }, { "target_uid", "11" }, { "upload_uid", "13" }, { "action", "neterr" } } },
        { "700", "11", "13", 7, { { "meeting_id", "700" }, { "target_uid", "11" }, { "upload_uid", "13" }, { "action", "" } } },
        { "700", std::nullopt, "13", 0, { { "meeting_id", "700" } } },
        { "700", "11", std::nullopt, 1, { { "meeting_id", "700" }, { "target_uid", "11" } } },
        { std::nullopt, "11", "13", 0, Json::object() },
    };
    for (const auto& c : cases) {
        service().clearRequests();
        QVApiModel::agoraUserStatusLog(c.meeting, c.target, c.upload, c.action);
        // The log is sent without a completion, so the test waits until the request arrives at the
        // service.
        ASSERT_TRUE(waitUntil([&] { return !service().requests().empty(); }));
        Json body = onlyBodyFor("Log/agoraLog");
        // The common fields added to the body are removed so that only the presence keys are
        // compared.
        for (const char* fixed : { "ver", "app", "lan", "business", "token" })
            body.erase(fixed);
        EXPECT_EQ(body, c.expected);
    }
    // Drains background work and runs one main-loop turn, so any message the logs caused would
    // have been recorded.
    platform::BackgroundQueue::waitUntilEveryQueueIdle();
    platform::RunLoop::main().runOnce();
    EXPECT_TRUE(shown().empty()) << "fire and forget shows nothing";
}

TEST_F(ApiModelTest, LeavingBlanksTheLoginSoTheNextRequestsCarryNoToken)
{
    ASSERT_TRUE(login("5003"));
    ASSERT_TRUE(access("700").first);
    // After leaving, the login values are blank but the latest code stays. A later log is still
    // sent, with an empty token.
    QVAccount::removeUserAllInfo();

    EXPECT_EQ(QVAccount::getToken(), "");
    EXPECT_EQ(QVAccount::getUserID(), "");
    EXPECT_EQ(QVAccount::getMeetingID(), "");
    EXPECT_EQ(QVAccount::getUserJoinClassTime(), "");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5003");
    service().clearRequests();
    QVApiModel::agoraUserStatusLog("700", "13", "13", 1);
    ASSERT_TRUE(waitUntil([&] { return !service().requests().empty(); }));
    EXPECT_EQ(onlyBodyFor("Log/agoraLog")["token"], "");
}

TEST_F(ApiModelTest, AServerThatEndsTheLoginBlanksTheStoredValuesAndShowsNothing)
{
    ASSERT_TRUE(login("5001"));
    // Code 8 makes access fail without showing anything. It blanks the stored login values while
    // keeping the latest code.
    service().setCannedAnswer("Meeting/userAccess", { 200, R"({"code": 8, "msg": "Signed in elsewhere"})" });
    auto [ok, model] = access("700");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(QVAccount::getToken(), "");
    EXPECT_EQ(QVAccount::getUserID(), "");
    EXPECT_EQ(QVAccount::getLatestLoginAccount(), "5001");
}

// The lesson service refuses a running program's lesson access because the
// same login has started the lesson since on another computer: each such
// refusal is posted for the room to leave, while the login that asked is
// still the stored one, and the renewal completes without an access. An
// answer that comes after the lesson was left (the login blanked or
// replaced) tells nothing.
TEST_F(ApiModelTest, ARefusalAsOpenedElsewhereIsPostedForTheLoginThatAsked)
{
    ASSERT_TRUE(login("5001"));
    ASSERT_TRUE(access("700").first);
    int posted = 0;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Counts each refusal that is posted.
    center.addObserver(this, LessonAccessRefusal::OpenedElsewhereNotification,
        [&](const platform::Notification&) { ++posted; });
    // Each renewal helper waits for its completion and reports whether it carried an access.
    auto renewMedia = [&] {
        std::optional<std::optional<MediaServerAccess>> result;
        QVApiModel::renewMediaServerAccess("700", std::string("media-1"), [&](auto access) { result = std::move(access); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt).has_value();
    };
    auto renewMessaging = [&] {
        std::optional<std::optional<RenewedLessonAccess>> result;
        QVApiModel::renewMessagingAccess("700", std::string("media-1"), [&](auto access) { result = std::move(access); });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(std::nullopt).has_value();
    };
    EXPECT_TRUE(renewMedia());
    EXPECT_TRUE(renewMessaging());
    EXPECT_EQ(posted, 0) << "this program holds the lesson";

    // The same login starts the lesson on another computer.
    auto elsewhere = platform::HttpTransfer::perform({ service().baseUrl() + "Meeting/userAccess", platform::HttpMethod::Post,
        { { "Content-Type", "application/json" } },
        Json { { "meeting_id", "700" }, { "token", service().issueLoginToken("11") } }.dump(), 10 });
    // The direct request uses a new token for the same user and must be accepted with code 0.
    ASSERT_EQ(parseJson(elsewhere.body).value_or(Json()).value("code", -1), 0) << elsewhere.body;
    // Each refused renewal posts once and completes without an access. The log records the reason.
    EXPECT_FALSE(renewMedia());
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(renewMessaging());
    EXPECT_EQ(posted, 2);
    EXPECT_TRUE(log().contains("lesson access refused: this login has started the lesson since on another computer"));

    std::optional<std::optional<MediaServerAccess>> late;
    // The stored token is replaced before this renewal's answer is handled, so its refusal
    // concerns a login that is no longer stored and posts nothing.
    QVApiModel::renewMediaServerAccess("700", std::string("media-1"), [&](auto access) { late = std::move(access); });
    QVAccount::saveToken(std::string("the next lesson's login"));
    ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
    EXPECT_EQ(posted, 2) << "an answer to a lesson left meanwhile concerns nobody";
    // The observer must be removed because its handler captures the local counter by reference.
    center.removeObserver(this);
}

} // namespace
