// What the lesson service hands out is on disk before the answer goes out,
// a change it could not keep is answered as a failure, and a service started
// again on its files picks up where it was: its messaging tokens, its rooms,
// and the sessions on them however often their tokens were renewed.
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/LessonServiceProcess.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/LessonService.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MediaRoomsState.h"
#include "tools/lesson-service/PrivateFile.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

using lessonservice::Json;
using lessonservice::LessonAnswers;
using lessonservice::LessonFile;
using lessonservice::MediaRooms;

namespace {

constexpr const char* kKeptStateLesson = R"({
    "codes": {"731001": {"user_id": "1001", "user_type": "1", "meeting_id": "9001"},
              "731010": {"user_id": "1010", "user_type": "0", "meeting_id": "9001"}},
    "meetings": {"9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                          "user_list": [{"uid": "1001"}, {"uid": "1010"}]}}
})";

LessonFile lesson(const char* text = kKeptStateLesson)
{
    std::string error;
    auto parsed = LessonFile::parse(text, error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(LessonFile {});
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a write of `kept` that a kill cut short leaves: its temporary copy,
// made as every write makes it, holding `part` of the text, never renamed.
std::filesystem::path writeCutShort(const std::filesystem::path& kept, const std::string& part)
{
    std::string temporary;
    std::string error;
    int descriptor = lessonservice::createTemporaryCopy(kept, temporary, error);
    EXPECT_GE(descriptor, 0) << error;
    if (descriptor >= 0) {
        EXPECT_EQ(::write(descriptor, part.data(), part.size()), static_cast<ssize_t>(part.size()));
        ::close(descriptor);
    }
    return temporary;
}

class KeptStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = testsupport::makeTempDir("kept-state");
        // Every call the media server gets, with the state file as it is then.
        m_api.setObserver([this](const Json& call) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({ call, readText(m_stateFile) });
        });
    }
    // Holds the calls `held` picks (by their "janus" kind) until the stand-in releases them.
    void holdCalls(std::function<bool(const std::string& kind)> held)
    {
        std::lock_guard lock(m_mutex);
        m_held = std::move(held);
    }
    // The state file the calls are recorded beside.
    void recordBeside(const std::filesystem::path& stateFile)
    {
        std::lock_guard lock(m_mutex);
        m_stateFile = stateFile;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    struct Call {
        Json call;
        std::string stateOnDisk;
    };
    std::vector<Call> calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // The tokens of the calls of `kind` ("add_token", "remove_token").
    std::vector<std::string> tokensOf(const std::string& kind)
    {
        std::vector<std::string> tokens;
        for (const auto& made : calls())
            if (made.call.value("janus", "") == kind)
                tokens.push_back(made.call.value("token", ""));
        return tokens;
    }

    MediaRooms::Settings mediaSettings(const std::filesystem::path& stateFile) const
    {
        MediaRooms::Settings settings;
        settings.adminUrl = m_api.url();
        settings.adminSecret = "admin-secret";
        settings.roomAdminKey = "room-key";
        settings.stateFile = stateFile;
        return settings;
    }
    std::unique_ptr<MediaRooms> restartedRooms(const std::filesystem::path& stateFile)
    {
        auto rooms = std::make_unique<MediaRooms>(mediaSettings(stateFile));
        std::string error;
        EXPECT_TRUE(rooms->restore(error)) << error;
        return rooms;
    }
    std::string admit(MediaRooms& rooms, const std::string& user, std::int64_t now, const std::string& presented = {})
    {
        std::string error;
        auto admission = rooms.admit(m_room, user, now, error, presented);
        EXPECT_TRUE(admission) << user << ": " << error;
        return admission ? admission->token : std::string();
    }

    // A lesson access of the program logged in with `login`: its start, or a
    // request of it running (one naming "sfu_token").
    static Json lessonAccess(LessonAnswers& service, const std::string& login, bool running)
    {
        Json body { { "meeting_id", "9001" }, { "token", login } };
        if (running)
            body["sfu_token"] = "";
        return service.answer("Meeting/userAccess", body.dump(), 1000).value_or(Json());
    }

    std::filesystem::path m_folder;
    std::filesystem::path m_stateFile;
    std::mutex m_mutex;
    std::vector<Call> m_calls;
    std::function<bool(const std::string& kind)> m_held;
    MediaRooms::Room m_room { "lesson-9001-room", "key-9001", 2 };
    // Last: it ends, and calls nothing more, before what it records goes.
    lessontest::StandInAdminApi m_api { [this](const std::string& kind) {
        std::lock_guard lock(m_mutex);
        return m_held && m_held(kind);
    } };
};

// The lesson service, started, keeping its logins in `kept`.
class KeptLoginsTest : public KeptStateTest {
protected:
    void SetUp() override
    {
        KeptStateTest::SetUp();
        kept = m_folder / "kept";
        std::filesystem::create_directories(kept);
        std::string error;
        ASSERT_TRUE(service.keepLoginTokensIn(kept / "login-tokens", error)) << error;
        ASSERT_TRUE(service.start(0));
    }

    void TearDown() override
    {
        service.stop();
        KeptStateTest::TearDown();
    }

    Json post(const std::string& path, const Json& body)
    {
        httplib::Client client("127.0.0.1", service.port());
        auto result = client.Post("/api/" + path, body.dump(), "application/json");
        return result ? Json::parse(result->body, nullptr, false) : Json();
    }

    lessonservice::LessonService service { lesson() };
    std::filesystem::path kept;
};

// A login whose token cannot be written is refused, and the token it would
// have handed out does not work; the log says why. Once the folder is back
// the next login is answered and kept.
TEST_F(KeptLoginsTest, ALoginThatCannotBeKeptIsRefusedAndItsTokenDoesNotWork)
{

    std::filesystem::remove_all(kept);
    testing::internal::CaptureStderr();
    auto refused = post("User/loginCode", { { "code", "731001" } });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.value("code", -1), LessonAnswers::notKeptCode) << refused.dump();
    EXPECT_FALSE(refused.contains("data")) << refused.dump();
    EXPECT_NE(log.find("login-tokens is not kept"), std::string::npos) << log;
    EXPECT_NE(log.find("the login of user 1001 is refused"), std::string::npos) << log;
    EXPECT_TRUE(service.loginTokensOf("1001").empty()) << "a refused login's token still works";

    std::filesystem::create_directories(kept);
    auto answered = post("User/loginCode", { { "code", "731001" } });
    ASSERT_EQ(answered.value("code", -1), 0) << answered.dump();
    std::string token = answered["data"].value("token", "");
    EXPECT_EQ(service.loginTokensOf("1001"), std::vector<std::string> { token });
    EXPECT_NE(readText(kept / "login-tokens").find(token), std::string::npos) << "answered before it was kept";
    auto access = post("Meeting/userAccess", { { "meeting_id", "9001" }, { "token", token } });
    EXPECT_EQ(access.value("code", -1), 0) << access.dump();
}

// A disk that stays unwritable fails every login's write; the log tells of
// the run of failures in a line or two, not one line per login, and says
// when the file is kept again.
TEST_F(KeptLoginsTest, ARunOfWritesThatFailIsLoggedInAFewLines)
{
    auto login = [&] { return post("User/loginCode", { { "code", "731001" } }).value("code", -1); };
    auto count = [](const std::string& log, const std::string& what) {
        std::size_t found = 0;
        for (auto at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++found;
        return found;
    };

    std::filesystem::remove_all(kept);
    testing::internal::CaptureStderr();
    constexpr int kLogins = 60;
    int refused = 0;
    for (int i = 0; i < kLogins; ++i)
        refused += login() == LessonAnswers::notKeptCode;
    std::filesystem::create_directories(kept);
    int answered = login();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, kLogins);
    EXPECT_EQ(answered, 0);
    EXPECT_GE(count(log, "login-tokens is not kept"), 1u) << log;
    EXPECT_LE(count(log, "login-tokens is not kept"), 2u) << log;
    // A refused login takes its token back: a write of its own.
    EXPECT_NE(log.find("login-tokens is kept again, after "), std::string::npos) << log;
}

// A media access or renewal whose token cannot be written hands out no
// token: the access answers without one, the renewal is refused, and the
// token made for either is taken off the media server and out of the state.
// The token presented stays as it was and renews once the folder is back.
TEST_F(KeptStateTest, AnAdmissionThatCannotBeKeptHandsOutNoToken)
{
    auto folder = m_folder / "state";
    std::filesystem::create_directories(folder);
    auto stateFile = folder / "sfu-rooms";
    recordBeside(stateFile);
    auto rooms = std::make_shared<MediaRooms>(mediaSettings(stateFile));
    LessonAnswers answers(lesson(), 1000);
    answers.setMediaRooms(rooms);
    std::string login = answers.issueLoginToken("1001", 1000);
    std::vector<std::string> answered;
    auto access = [&](const std::optional<std::string>& presented) {
        Json body { { "meeting_id", "9001" }, { "token", login } };
        if (presented)
            body["sfu_token"] = *presented;
        auto answer = answers.answer("Meeting/userAccess", body.dump(), 1000).value_or(Json());
        if (auto token = answer.value("data", Json::object()).value("sfu_token", ""); !token.empty())
            answered.push_back(token);
        return answer;
    };
    std::string held = access(std::nullopt)["data"].value("sfu_token", "");
    ASSERT_FALSE(held.empty());

    struct Case {
        const char* what;
        bool renewal;
    } cases[] = { { "a renewal", true }, { "a fresh access", false } };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        rooms->flushState();
        std::filesystem::remove_all(folder);
        testing::internal::CaptureStderr();
        auto refused = access(row.renewal ? std::optional<std::string>(held) : std::nullopt);
        std::string log = testing::internal::GetCapturedStderr();
        if (row.renewal) {
            EXPECT_EQ(refused.value("code", -1), LessonAnswers::mediaUnavailableCode) << refused.dump();
            EXPECT_FALSE(refused.contains("data")) << refused.dump();
        } else {
            EXPECT_EQ(refused.value("code", -1), 0) << "the lesson goes on without its media";
            EXPECT_FALSE(refused["data"].contains("sfu_token")) << refused.dump();
            EXPECT_TRUE(refused["data"].contains("sfu_error")) << refused.dump();
        }
        EXPECT_NE(log.find("sfu-rooms is not kept"), std::string::npos) << log;
        EXPECT_NE(log.find("no media access for 1001: the media token could not be kept on disk"), std::string::npos)
            << log;

        std::filesystem::create_directories(folder);
        auto again = access(row.renewal ? std::optional<std::string>(held) : std::nullopt);
        std::string token = again.value("data", Json::object()).value("sfu_token", "");
        ASSERT_FALSE(token.empty()) << again.dump();
        EXPECT_NE(readText(stateFile).find(token), std::string::npos) << "answered before it was kept";
        held = token;
    }
    // Every token made for an admission that was refused is gone again.
    rooms->flushState();
    auto state = readText(stateFile);
    auto removed = tokensOf("remove_token");
    int refusedTokens = 0;
    for (const auto& made : tokensOf("add_token")) {
        if (std::find(answered.begin(), answered.end(), made) != answered.end())
            continue;
        ++refusedTokens;
        EXPECT_NE(std::find(removed.begin(), removed.end(), made), removed.end()) << "still on the media server";
        EXPECT_EQ(state.find(made), std::string::npos) << "still in the state";
    }
    EXPECT_EQ(refusedTokens, 2);
}

// The room's secret is on disk before the media server is asked to make the
// room, and the admission's token when it is answered: a service killed at
// either moment still owns its room and knows the token.
TEST_F(KeptStateTest, TheRoomsSecretIsKeptBeforeTheRoomIsMadeAndTheTokenBeforeItIsAnswered)
{
    auto stateFile = m_folder / "sfu-rooms";
    recordBeside(stateFile);
    auto rooms = restartedRooms(stateFile);
    std::string token = admit(*rooms, "1001", 1000);
    // What a kill right after the answer leaves on disk.
    auto killedState = readText(stateFile);

    std::optional<Call> create;
    for (const auto& made : calls())
        if (made.call.value("request", Json::object()).value("request", "") == "create")
            create = made;
    ASSERT_TRUE(create) << "the room was not made";
    std::string secret = create->call["request"].value("secret", "");
    ASSERT_FALSE(secret.empty());
    EXPECT_NE(create->stateOnDisk.find(secret), std::string::npos) << "the room was made before its secret was kept";
    EXPECT_NE(killedState.find(token), std::string::npos) << "the token was answered before it was kept";
    std::string error;
    auto parsed = lessonservice::MediaRoomsState::fromJson(Json::parse(killedState), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->rooms[m_room.name].secret, secret);
}

// A service killed and started again on its state file leaves alone a
// session whose token was renewed, before the kill and after it, whether
// its watch had seen the session before the kill or sees it only after;
// the session still ends with its user's tokens.
TEST_F(KeptStateTest, ARestartedServiceLeavesASessionRenewedBeforeAndAfterAlone)
{
    struct Case {
        const char* what;
        bool watchedBeforeTheKill;
        std::uint64_t session;
    } cases[] = {
        { "the watch had seen the session before the kill, and sees it again after his renewals", true, 71 },
        { "the watch sees the session only after the restart, before his renewals", false, 72 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // Each row a service of its own, with a room of its own.
        auto stateFile = m_folder / ("sfu-rooms-" + std::to_string(row.session));
        m_room.name = "lesson-room-" + std::to_string(row.session);
        auto rooms = restartedRooms(stateFile);
        std::int64_t now = 1000;
        std::string joinedWith = admit(*rooms, "1001", now);
        // His program's publisher handle keeps the token it attached with.
        m_api.addSession(row.session, { { row.session * 10, joinedWith, m_room.name, "1001" } });
        if (row.watchedBeforeTheKill)
            rooms->watchOnce(now);
        std::string renewed = admit(*rooms, "1001", ++now, joinedWith);
        ASSERT_FALSE(renewed.empty());
        // Killed right after the renewal was answered: what is on disk then.
        auto killedState = m_folder / "killed";
        std::filesystem::copy_file(stateFile, killedState, std::filesystem::copy_options::overwrite_existing);
        rooms.reset();

        rooms = restartedRooms(killedState);
        // Its first round may come before his next renewals, or after them.
        if (!row.watchedBeforeTheKill)
            rooms->watchOnce(now);
        // Renewed on until the token he joined with is no longer kept.
        for (std::size_t i = 0; i <= MediaRooms::kRetiredPerUser; ++i)
            renewed = admit(*rooms, "1001", ++now, renewed);
        rooms->watchOnce(now);
        rooms->watchOnce(now);
        EXPECT_TRUE(m_api.hasSession(row.session)) << "the honest session was ended";
        EXPECT_EQ(rooms->impostorsRemoved(), 0);
        EXPECT_EQ(rooms->bannedUntil("1001"), 0);

        // A fresh access revokes what he held: the session goes with it.
        admit(*rooms, "1001", ++now);
        rooms->watchOnce(now);
        EXPECT_FALSE(m_api.hasSession(row.session)) << "a session outlived its user's revoked tokens";
        rooms.reset();
        std::filesystem::remove(killedState);
    }
}

// A renewal cut off by a kill while it asks the media server for the
// successor leaves nothing of itself on disk, though another user's access
// is written meanwhile: started again from that file, the service renews the
// token, which lasts as long as it did, not the renewal's grace, and his
// session goes on.
TEST_F(KeptStateTest, ARenewalCutOffByAKillLeavesItsTokenAsItWas)
{
    auto stateFile = m_folder / "sfu-rooms";
    auto settings = mediaSettings(stateFile);
    // The held call outlasts no deadline of its own.
    settings.adminCallSeconds = 600;
    auto rooms = std::make_unique<MediaRooms>(settings);
    std::string error;
    ASSERT_TRUE(rooms->restore(error)) << error;
    std::int64_t now = 1000;
    std::string token = admit(*rooms, "1001", now);
    m_api.addSession(91, { { 910, token, m_room.name, "1001" } });
    rooms->watchOnce(now);
    std::atomic<int> tokensAdded { 0 };
    holdCalls([&](const std::string& kind) { return kind == "add_token" && tokensAdded++ == 0; });
    auto renewal = std::async(std::launch::async, [&] {
        std::string refusal;
        return rooms->admit(m_room, "1001", now + 1, refusal, token).has_value();
    });
    ASSERT_TRUE(m_api.waitUntilHolding());
    // Answered, so on disk: what a kill now leaves there.
    admit(*rooms, "1010", now + 1);
    auto killedState = m_folder / "killed";
    std::filesystem::copy_file(stateFile, killedState);
    m_api.release();
    EXPECT_TRUE(renewal.get()) << "the renewal the kill did not cut off";
    rooms.reset();

    auto onDisk = lessonservice::MediaRoomsState::fromJson(Json::parse(readText(killedState)), error);
    ASSERT_TRUE(onDisk) << error;
    ASSERT_TRUE(onDisk->tokens.contains(token));
    EXPECT_EQ(onDisk->tokens[token].renewedTo, "") << "a successor the kill left unkept";
    EXPECT_EQ(onDisk->tokens[token].expiresAt, now + MediaRooms::kTokenLifetimeSeconds);

    rooms = restartedRooms(killedState);
    now += MediaRooms::kRenewalGraceSeconds + 10;
    rooms->watchOnce(now);
    std::string renewed = admit(*rooms, "1001", now, token);
    EXPECT_FALSE(renewed.empty());
    EXPECT_NE(renewed, token);
    rooms->watchOnce(now);
    EXPECT_TRUE(m_api.hasSession(91)) << "taken as a fresh access, not a renewal";
}

// A state written while a renewal was under way, by a service that marked
// the token renewed before its successor was kept, names a successor kept
// nowhere: it loads as the renewal not having happened. The token renews
// past the renewal's grace, and a session moved onto the successor goes on
// under the token.
TEST_F(KeptStateTest, AStateNamingASuccessorKeptNowhereLoadsAsTheRenewalNotHavingHappened)
{
    auto stateFile = m_folder / "sfu-rooms";
    std::int64_t renewedAt = 1000;
    std::string token = admit(*restartedRooms(stateFile), "1001", renewedAt);
    std::string error;
    auto state = lessonservice::MediaRoomsState::load(stateFile, error);
    ASSERT_TRUE(state) << error;
    state->tokens[token].expiresAt = renewedAt + MediaRooms::kRenewalGraceSeconds;
    state->tokens[token].renewedTo = "kept-nowhere";
    state->sessions[92] = "kept-nowhere";
    ASSERT_TRUE(state->save(stateFile, error)) << error;
    m_api.addSession(92, { { 920, token, m_room.name, "1001" } });

    auto rooms = restartedRooms(stateFile);
    std::int64_t now = renewedAt + MediaRooms::kRenewalGraceSeconds + 10;
    rooms->watchOnce(now);
    EXPECT_TRUE(m_api.hasSession(92)) << "the session on the successor kept nowhere was ended";
    std::string renewed = admit(*rooms, "1001", now, token);
    EXPECT_FALSE(renewed.empty());
    rooms->watchOnce(now);
    EXPECT_TRUE(m_api.hasSession(92)) << "the session was not moved onto the renewed token";
    EXPECT_EQ(rooms->impostorsRemoved(), 0);
}

// Whether a renewal's successor was used (renewed in turn, or a session
// opened with it) is on disk beside it, so that a service started again
// still tells the client who lost the renewal's answer from a copy of the
// token he renewed: presented again past its grace, the token gets working
// access when its successor was never used, and is refused when it was.
TEST_F(KeptStateTest, WhetherARenewalsSuccessorWasUsedOutlivesARestart)
{
    enum class Use { Never, RenewedInTurn, SessionOpenedWithIt };
    struct Case {
        const char* what;
        Use use;
        std::uint64_t session;
    } cases[] = {
        { "the successor never used: the renewal's answer was lost", Use::Never, 61 },
        { "the successor renewed in turn", Use::RenewedInTurn, 62 },
        { "a session opened with the successor", Use::SessionOpenedWithIt, 63 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto stateFile = m_folder / ("sfu-rooms-" + std::to_string(row.session));
        m_room.name = "lesson-room-" + std::to_string(row.session);
        auto rooms = restartedRooms(stateFile);
        std::int64_t now = 1000;
        std::string held = admit(*rooms, "1001", now);
        m_api.addSession(row.session, { { row.session * 10, held, m_room.name, "1001" } });
        rooms->watchOnce(now);
        std::string successor = admit(*rooms, "1001", ++now, held);
        ASSERT_FALSE(successor.empty());
        if (row.use == Use::RenewedInTurn) {
            ASSERT_FALSE(admit(*rooms, "1001", now, successor).empty());
        }
        if (row.use == Use::SessionOpenedWithIt) {
            m_api.addSession(row.session + 100, { { (row.session + 100) * 10, successor, m_room.name, "1001" } });
            rooms->watchOnce(now);
        }
        // Killed once what it learned is on disk, and started again.
        rooms->flushState();
        auto killedState = m_folder / "killed";
        std::filesystem::copy_file(stateFile, killedState, std::filesystem::copy_options::overwrite_existing);
        rooms.reset();
        rooms = restartedRooms(killedState);

        now += MediaRooms::kRenewalGraceSeconds + 5;
        rooms->watchOnce(now);
        std::string error;
        auto again = rooms->admit(m_room, "1001", now, error, held);
        if (row.use == Use::Never) {
            ASSERT_TRUE(again) << "the client who lost the answer is refused: " << error;
            EXPECT_NE(again->token, successor);
            auto removed = tokensOf("remove_token");
            EXPECT_NE(std::find(removed.begin(), removed.end(), successor), removed.end())
                << "the lost answer's token still admits";
        } else {
            EXPECT_FALSE(again) << "a copy of a token whose successor was used got " << again->token;
        }
        rooms->watchOnce(now);
        EXPECT_TRUE(m_api.hasSession(row.session)) << "his session was ended";
        EXPECT_EQ(rooms->bannedUntil("1001"), 0);
        rooms.reset();
        std::filesystem::remove(killedState);
    }
}

// A handle the watch found in order is not judged again by the token it was
// attached with, long renewed away, because a round could not read its
// session's handles.
TEST_F(KeptStateTest, ARoundThatCannotReadASessionForgetsNoneOfItsHandles)
{
    auto rooms = restartedRooms(m_folder / "sfu-rooms");
    std::int64_t now = 1000;
    std::string token = admit(*rooms, "1001", now);
    m_api.addSession(81, { { 810, token, m_room.name, "1001" } });
    rooms->watchOnce(now);
    for (std::size_t i = 0; i <= MediaRooms::kRetiredPerUser + 1; ++i)
        token = admit(*rooms, "1001", ++now, token);
    m_api.refuseHandlesOf(81, true);
    rooms->watchOnce(now);
    m_api.refuseHandlesOf(81, false);
    rooms->watchOnce(now);
    EXPECT_TRUE(m_api.hasSession(81)) << "the honest session was ended";
    EXPECT_EQ(rooms->impostorsRemoved(), 0);
}

// The messaging tokens kept in a file come back to a service started again,
// so that the broker that took them still lets everyone in; a user the
// lesson adds gets a token of his own, and a file that is not theirs is
// refused.
TEST_F(KeptStateTest, MessagingTokensKeptInAFileAreTheSameAfterAStartAgain)
{
    auto file = m_folder / "messaging-tokens";
    std::string error;
    lessonservice::LessonService first(lesson());
    ASSERT_TRUE(first.keepMessagingTokensIn(file, error)) << error;
    auto tokens = first.messagingTokens().all();
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    lessonservice::LessonService again(lesson());
    EXPECT_NE(again.messagingTokens().all(), tokens) << "without the file each start makes its own";
    ASSERT_TRUE(again.keepMessagingTokensIn(file, error)) << error;
    EXPECT_EQ(again.messagingTokens().all(), tokens);

    lessonservice::LessonService grown(lesson(R"({
        "codes": {"731001": {"user_id": "1001", "meeting_id": "9001"}, "731011": {"user_id": "1011", "meeting_id": "9001"}},
        "meetings": {"9001": {"teacher_id": "1001", "user_list": [{"uid": "1001"}, {"uid": "1011"}]}}
    })"));
    ASSERT_TRUE(grown.keepMessagingTokensIn(file, error)) << error;
    EXPECT_EQ(grown.messagingTokens().tokenOf("1001"), tokens.at("1001"));
    EXPECT_FALSE(grown.messagingTokens().tokenOf("1010")) << "a user the lesson no longer names";
    auto added = grown.messagingTokens().tokenOf("1011");
    ASSERT_TRUE(added);
    EXPECT_NE(readText(file).find(*added), std::string::npos) << "a token handed out before it was kept";

    for (const char* bad : { "[]", "{\"1001\": 7}", "{\"1001\": \"\"}", "not json" }) {
        std::ofstream(file) << bad;
        lessonservice::LessonService other(lesson());
        auto before = other.messagingTokens().all();
        EXPECT_FALSE(other.keepMessagingTokensIn(file, error)) << bad;
        EXPECT_NE(error.find("messaging tokens"), std::string::npos) << error;
        EXPECT_EQ(other.messagingTokens().all(), before) << bad;
        EXPECT_EQ(readText(file), bad) << "a file that is not theirs was replaced";
    }
}

// One login on two computers: which program holds the lesson (the latest
// start of the user's lesson) is on disk before the start is answered, so
// that a service killed right after and started again on its files still
// tells the older program it was put out, rather than letting the two take
// the media access from each other. A user who started nothing since goes
// on, and a start after the restart is kept in its turn.
TEST_F(KeptStateTest, TheLatestStartOfALoginsLessonOutlivesAKillAndAStartAgain)
{
    auto file = m_folder / "login-tokens";
    auto killed = m_folder / "killed-login-tokens";
    std::string error;
    std::map<std::string, std::string> logins;
    std::vector<std::unique_ptr<LessonAnswers>> services;
    // What a kill right after the latest answer leaves on disk, and a service started again on it.
    auto startAgain = [&] {
        std::filesystem::copy_file(file, killed, std::filesystem::copy_options::overwrite_existing);
        services.push_back(std::make_unique<LessonAnswers>(lesson(), 1000));
        EXPECT_TRUE(services.back()->keepLoginTokensIn(killed, 1000, error)) << error;
        file = killed;
        killed = m_folder / ("killed-" + std::to_string(services.size()));
    };
    auto code = [&](const std::string& program, bool running) {
        return lessonAccess(*services.back(), logins[program], running).value("code", -1);
    };
    services.push_back(std::make_unique<LessonAnswers>(lesson(), 1000));
    ASSERT_TRUE(services.back()->keepLoginTokensIn(file, 1000, error)) << error;
    for (const char* program : { "laptop", "desktop" })
        logins[program] = services.back()->issueLoginToken("1001", 1000);
    logins["student"] = services.back()->issueLoginToken("1010", 1000);

    EXPECT_EQ(code("laptop", false), 0);
    EXPECT_EQ(code("student", false), 0);
    EXPECT_EQ(code("desktop", false), 0); // the laptop asleep meanwhile
    startAgain();
    EXPECT_EQ(code("laptop", true), LessonAnswers::displacedCode) << "the older program still takes the media";
    EXPECT_EQ(code("desktop", true), 0);
    EXPECT_EQ(code("student", true), 0);

    EXPECT_EQ(code("laptop", false), 0); // started again on the laptop
    startAgain();
    EXPECT_EQ(code("desktop", true), LessonAnswers::displacedCode);
    EXPECT_EQ(code("laptop", true), 0);
    EXPECT_EQ(code("student", true), 0);
}

// A start that cannot be kept is refused (code 5, nothing of the meeting) and
// the program that held the lesson still holds it, then and after a start
// again; the log says why. Once the folder is back a start is answered.
TEST_F(KeptStateTest, AStartThatCannotBeKeptIsRefusedAndTheHolderGoesOn)
{
    auto kept = m_folder / "kept";
    std::filesystem::create_directories(kept);
    std::string error;
    LessonAnswers answers(lesson(), 1000);
    ASSERT_TRUE(answers.keepLoginTokensIn(kept / "login-tokens", 1000, error)) << error;
    std::string laptop = answers.issueLoginToken("1001", 1000);
    std::string desktop = answers.issueLoginToken("1001", 1000);
    ASSERT_EQ(lessonAccess(answers, laptop, false).value("code", -1), 0);

    // The folder gone for a while, its file with it.
    std::filesystem::rename(kept, m_folder / "away");
    testing::internal::CaptureStderr();
    auto refused = lessonAccess(answers, desktop, false);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.value("code", -1), LessonAnswers::notKeptCode) << refused.dump();
    EXPECT_FALSE(refused.contains("data")) << refused.dump();
    EXPECT_NE(log.find("login-tokens is not kept"), std::string::npos) << log;
    EXPECT_NE(log.find("the start of lesson 9001 by user 1001 is refused"), std::string::npos) << log;
    EXPECT_EQ(lessonAccess(answers, laptop, true).value("code", -1), 0) << "a refused start put the holder out";
    EXPECT_EQ(lessonAccess(answers, desktop, true).value("code", -1), LessonAnswers::displacedCode);

    std::filesystem::rename(m_folder / "away", kept);
    LessonAnswers again(lesson(), 1000);
    ASSERT_TRUE(again.keepLoginTokensIn(kept / "login-tokens", 1000, error)) << error;
    EXPECT_EQ(lessonAccess(again, laptop, true).value("code", -1), 0);
    EXPECT_EQ(lessonAccess(again, desktop, true).value("code", -1), LessonAnswers::displacedCode);
    EXPECT_EQ(lessonAccess(again, desktop, false).value("code", -1), 0);
    EXPECT_EQ(lessonAccess(again, laptop, true).value("code", -1), LessonAnswers::displacedCode);
}

// A write cut short (the service killed) leaves its temporary file, a copy of
// the kept file's secrets, beside it: named with the service's mark from the
// moment it exists, however early the kill came. Only those are removed. A
// person's copy, another program's temporary copy of the file (rsync names its
// own `.NAME.` and six letters or digits) and the unmarked copies that earlier
// versions left, which cannot be told from those, all stay; so do links and
// folders of a marked name, and the marked copies of other files.
TEST_F(KeptStateTest, OnlyTheServicesOwnLeftoverCopiesOfAKeptFileAreRemoved)
{
    auto kept = m_folder / "login-tokens";
    // Writes killed before their first byte and half way through.
    const std::vector<std::filesystem::path> leftovers { writeCutShort(kept, ""),
        writeCutShort(kept, R"({"tokens": {"a1)") };
    // The name every write of the file gives its temporary copy, but the six letters and digits.
    auto marked = leftovers.front().filename().string();
    marked.resize(marked.size() - 6);
    const std::vector<std::string> lookAlikes {
        "login-tokens", // the kept file itself
        ".login-tokens.a1B2c3", // rsync's temporary copy, or an earlier version's leftover
        ".login-tokens.bak001", // a person's copies
        ".login-tokens.backup",
        marked + "a1B2c",
        marked + "a1B2c3d",
        marked + "a1B-c3",
        marked + "a1B2c3.old",
        marked.substr(1) + "a1B2c3", // not hidden
        "." + marked + "a1B2c3.Zy98Xw", // rsync's temporary copy of a leftover
    };
    for (const auto& name : lookAlikes)
        std::ofstream(m_folder / name) << "kept";
    const std::vector<std::filesystem::path> othersLeftovers { writeCutShort(m_folder / "messaging-tokens", "{"),
        writeCutShort(m_folder / "login-tokens-old", "{") };
    std::filesystem::create_directory(m_folder / (marked + "q1w2e3"));
    std::ofstream(m_folder / "target") << "kept";
    std::filesystem::create_symlink("target", m_folder / (marked + "s1m2l3"));

    std::string error;
    EXPECT_EQ(lessonservice::removeLeftoverCopies(kept, error), 2u);
    EXPECT_EQ(error, "");
    for (const auto& leftover : leftovers)
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover;
    for (const auto& name : lookAlikes)
        EXPECT_EQ(readText(m_folder / name), "kept") << name;
    for (const auto& leftover : othersLeftovers)
        EXPECT_TRUE(std::filesystem::exists(leftover)) << leftover;
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / (marked + "q1w2e3")));
    EXPECT_TRUE(std::filesystem::is_symlink(m_folder / (marked + "s1m2l3")));
    EXPECT_EQ(readText(m_folder / "target"), "kept");
    EXPECT_EQ(lessonservice::removeLeftoverCopies(m_folder / "none-yet" / "login-tokens", error), 0u);
    EXPECT_EQ(error, "") << "a folder not made yet holds no leftovers";
}

// The mark takes room in the temporary copy's name; a kept file of the
// longest name a folder takes is still written, and its leftovers removed.
TEST_F(KeptStateTest, AFileOfTheLongestNameIsWrittenAndItsLeftoversRemoved)
{
    auto kept = m_folder / std::string(NAME_MAX, 'k');
    std::string error;
    ASSERT_TRUE(lessonservice::replacePrivateFile(kept, "{}", error)) << error;
    EXPECT_EQ(lessonservice::readPrivateFile(kept, 1024, error).value_or(error), "{}");
    auto leftover = writeCutShort(kept, "{");
    EXPECT_EQ(lessonservice::removeLeftoverCopies(kept, error), 1u) << error;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(readText(kept), "{}");
}

// The service as operators run it, started on a folder where earlier runs
// were killed while writing each of its files: once it listens, every copy
// those writes left is gone, and what only looks like one (a person's copy,
// another program's temporary copy, an earlier version's unmarked copy) is
// still there.
TEST_F(KeptStateTest, TheServiceRemovesItsOwnLeftoverCopiesOfEveryFileItKeepsWhenItStarts)
{
    auto state = m_folder / "state";
    std::filesystem::create_directories(state);
    std::ofstream(m_folder / "lesson.json") << R"({"config": {"agoraAppId": "app-1"}, "codes": {}, "meetings": {}})";
    const std::vector<std::pair<std::string, std::string>> keptFiles { { "--login-tokens-file", "login-tokens" },
        { "--messaging-tokens-file", "messaging-tokens" }, { "--sfu-rooms-file", "sfu-rooms.json" },
        { "--broker-password-file", "broker-passwords" }, { "--broker-acl-file", "broker-acl" } };
    std::vector<std::string> arguments { "--lesson", (m_folder / "lesson.json").string() };
    std::vector<std::filesystem::path> leftovers;
    for (const auto& [option, name] : keptFiles) {
        arguments.insert(arguments.end(), { option, (state / name).string() });
        for (const auto& part : { std::string(), "{\"a copy of\": \"" + name })
            leftovers.push_back(writeCutShort(state / name, part));
    }
    const std::vector<std::string> lookAlikes { ".sfu-rooms.json.a1B2c3", ".sfu-rooms.backup", ".login-tokens.k3Yp0Q",
        ".login-tokens.k3Yp0", "notes.txt" };
    for (const auto& name : lookAlikes)
        std::ofstream(state / name) << "kept";

    testsupport::LessonServiceProcess service(LESSON_SERVICE_PROGRAM, arguments, m_folder / "service.log");
    ASSERT_TRUE(service.start()) << service.error();
    for (const auto& leftover : leftovers)
        EXPECT_FALSE(std::filesystem::exists(leftover)) << leftover << "\n" << service.log();
    for (const auto& name : lookAlikes)
        EXPECT_EQ(readText(state / name), "kept") << name;
    EXPECT_NE(service.log().find("removed 2 leftover copies of " + (state / "login-tokens").string()), std::string::npos)
        << service.log();
}

// A stop (SIGTERM, or Ctrl-C's SIGINT) while a call of the media server's
// admin API is under way and never answered, in a watch round or in an
// admission: the service ends at once, long before the call's deadline,
// with the status that tells the two stops apart, and its state file is
// whole; the admission cut short handed out no media token and kept none.
TEST_F(KeptStateTest, AStopEndsTheServiceWhileTheMediaServerHoldsACall)
{
    struct Case {
        const char* what;
        const char* heldCall;
        bool admitting;
        int signal;
        int status;
    };
    const Case cases[] { { "a watch round, SIGTERM", "list_sessions", false, SIGTERM, 0 },
        { "an admission, Ctrl-C", "add_token", true, SIGINT, 128 + SIGINT } };
    std::ofstream(m_folder / "lesson.json") << kKeptStateLesson;
    std::ofstream(m_folder / "admin-secret") << "admin-secret\n";
    std::ofstream(m_folder / "room-key") << "room-key\n";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto state = m_folder / (std::string(test.heldCall) + ".json");
        lessontest::StandInAdminApi api([&test](const std::string& kind) { return kind == test.heldCall; });
        // The call's deadline far beyond the bound waited for the end below.
        testsupport::LessonServiceProcess service(LESSON_SERVICE_PROGRAM,
            { "--lesson", (m_folder / "lesson.json").string(), "--sfu-admin", api.url(), "--sfu-admin-secret-file",
                (m_folder / "admin-secret").string(), "--sfu-room-key-file", (m_folder / "room-key").string(),
                "--sfu-rooms-file", state.string(), "--sfu-admin-timeout", "600" },
            m_folder / (std::string(test.heldCall) + ".log"));
        ASSERT_TRUE(service.start()) << service.error();
        std::future<Json> access;
        if (test.admitting)
            access = std::async(std::launch::async, [&service] {
                httplib::Client client("127.0.0.1", service.port());
                auto post = [&](const std::string& path, const Json& body) {
                    auto result = client.Post("/api/" + path, body.dump(), "application/json");
                    auto answer = result ? Json::parse(result->body, nullptr, false) : Json();
                    return answer.is_object() ? answer : Json::object();
                };
                auto login = post("User/loginCode", { { "code", "731001" } }).value("data", Json::object());
                return post("Meeting/userAccess",
                    { { "meeting_id", "9001" }, { "token", login.is_object() ? login.value("token", "") : "" } });
            });
        ASSERT_TRUE(api.waitUntilHolding()) << service.log();

        service.signal(test.signal);
        auto status = service.endedWithin(std::chrono::seconds(20));
        if (!status) {
            ADD_FAILURE() << "the service still runs 20 s after its stop, waiting on the held call\n" << service.log();
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == test.status) << "wait status " << *status;
        if (access.valid()) {
            auto answer = access.get().dump();
            EXPECT_EQ(answer.find("\"sfu_token\""), std::string::npos) << "an admission cut short handed out " << answer;
        }
        std::string error;
        auto kept = lessonservice::MediaRoomsState::load(state, error);
        ASSERT_TRUE(kept) << error;
        EXPECT_TRUE(kept->tokens.empty()) << readText(state);
        EXPECT_EQ(kept->rooms.size(), test.admitting ? 1u : 0u) << readText(state);
    }
}

} // namespace
