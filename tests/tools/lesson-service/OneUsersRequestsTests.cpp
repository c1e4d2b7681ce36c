// One user's requests sent at once are decided one after another, each
// against what the ones before it left: together they never get more than
// the same requests one at a time would (more live media tokens, a token
// during a ban, the media of a newer start), and a slow media server makes
// no request fail that would have passed alone.
#include "tests/support/Eventually.h"
#include "tests/support/ProcessFixture.h"
#include "tests/tools/lesson-service/MediaAdmissions.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/LessonAnswers.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MediaToken.h"
#include "tools/lesson-service/UserTurns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using lessonservice::Json;
using lessonservice::LessonAnswers;
using lessonservice::MediaRooms;
using lessonservice::UserTurns;

// Named: the test sources are compiled together, and their helpers share names.
namespace oneusersrequests {

using testsupport::eventually;

template <typename T>
bool isReady(std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

TEST(UserTurnsTest, OneKeysRequestsTakeTurnsInOrderWhileOtherKeysGoOn)
{
    UserTurns turns;
    auto first = turns.take("1001\nroom", std::chrono::seconds(60));
    ASSERT_TRUE(first);
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread> waiting;
    for (int i = 0; i < 3; ++i) {
        // Each comes once the one before is waiting, so the order is known.
        ASSERT_TRUE(eventually([&] { return turns.waiting() == static_cast<std::size_t>(i); }));
        waiting.emplace_back([&, i] {
            auto turn = turns.take("1001\nroom", std::chrono::seconds(60));
            std::lock_guard lock(mutex);
            order.push_back(turn ? i : -1);
        });
    }
    ASSERT_TRUE(eventually([&] { return turns.waiting() == 3; }));
    // Another user, and the same user about another room, never wait.
    EXPECT_TRUE(turns.take("1002\nroom", std::chrono::seconds(0)));
    EXPECT_TRUE(turns.take("1001\nother room", std::chrono::seconds(0)));
    // One whose wait ends gives up its place, and those behind it move up.
    EXPECT_FALSE(turns.take("1001\nroom", std::chrono::milliseconds(1)));
    EXPECT_EQ(turns.waiting(), 3u);
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(order.empty()) << "a request was decided while the first one's turn was on";
    }
    first.reset();
    for (auto& thread : waiting)
        thread.join();
    EXPECT_EQ(order, (std::vector<int> { 0, 1, 2 }));
    EXPECT_TRUE(turns.take("1001\nroom", std::chrono::seconds(0))) << "the turns ended, but the key stays taken";
}

TEST(UserTurnsTest, AKeyWithTooManyWaitingRefusesTheNextAtOnce)
{
    UserTurns turns;
    auto first = turns.take("1001\nroom", std::chrono::seconds(60));
    std::vector<std::future<bool>> waiting;
    for (std::size_t i = 0; i < UserTurns::kMostWaiting; ++i)
        waiting.push_back(std::async(std::launch::async, [&] { return turns.take("1001\nroom", std::chrono::seconds(60)).has_value(); }));
    ASSERT_TRUE(eventually([&] { return turns.waiting() == UserTurns::kMostWaiting; }));
    // Refused without waiting out its minute.
    auto refused = std::async(std::launch::async, [&] { return turns.take("1001\nroom", std::chrono::seconds(60)).has_value(); });
    ASSERT_EQ(refused.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(refused.get());
    first.reset();
    for (auto& turn : waiting)
        EXPECT_TRUE(turn.get());
}

constexpr const char* kTwoRoomsLesson = R"({
    "codes": {"731001": {"user_id": "1001", "user_type": "1", "meeting_id": "9001"},
              "731010": {"user_id": "1010", "user_type": "0", "meeting_id": "9001"}},
    "meetings": {"9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                          "user_list": [{"uid": "1001"}, {"uid": "1010"}]}}
})";

// A stand-in media server that holds the one call the test picks, and
// records which tokens it admits. A release lets every held call go for
// good, so each case starts a server of its own.
class RecordingServer {
public:
    // Holds the `nth` call of `kind` (counting from 0), if any.
    explicit RecordingServer(std::string heldKind = {}, int nth = 0)
        : m_heldKind(std::move(heldKind))
        , m_heldIndex(nth)
    {
        m_api.setObserver([this](const Json& call) {
            std::lock_guard lock(m_mutex);
            std::string kind = call.value("janus", "");
            if (kind == "add_token")
                m_onServer.insert(call.value("token", ""));
            else if (kind == "remove_token")
                m_onServer.erase(call.value("token", ""));
        });
    }
    lessontest::StandInAdminApi& api() { return m_api; }
    // The tokens the server admits now.
    std::set<std::string> onServer()
    {
        std::lock_guard lock(m_mutex);
        return m_onServer;
    }
    MediaRooms::Settings settings(std::int64_t tokenLifetime = MediaRooms::kTokenLifetimeSeconds) const
    {
        MediaRooms::Settings settings;
        settings.adminUrl = m_api.url();
        settings.adminSecret = "admin-secret";
        settings.roomAdminKey = "room-key";
        settings.tokenLifetimeSeconds = tokenLifetime;
        return settings;
    }

private:
    std::string m_heldKind;
    int m_heldIndex { 0 };
    std::mutex m_mutex;
    int m_seen { 0 };
    std::set<std::string> m_onServer;
    // Last: it ends, and calls nothing more, before what it records goes.
    lessontest::StandInAdminApi m_api { [this](const std::string& kind) {
        std::lock_guard lock(m_mutex);
        return kind == m_heldKind && m_seen++ == m_heldIndex;
    } };
};

using lessontest::kRoom;

using lessontest::admit;
using lessontest::refused;

// Starts `count` calls of `call` at once, the first of which the server
// holds, and returns once each of the others is answered or waits for its
// turn.
std::vector<std::future<std::string>> atOnce(RecordingServer& server, MediaRooms& rooms, int count,
    const std::function<std::string()>& call)
{
    std::vector<std::future<std::string>> calls;
    calls.push_back(std::async(std::launch::async, call));
    EXPECT_TRUE(server.api().waitUntilHolding());
    for (int i = 1; i < count; ++i)
        calls.push_back(std::async(std::launch::async, call));
    EXPECT_TRUE(eventually([&] {
        std::size_t answered = 0;
        for (std::size_t i = 1; i < calls.size(); ++i)
            answered += isReady(calls[i]);
        return answered + rooms.admissionsWaitingForTheirTurn() == calls.size() - 1;
    }));
    return calls;
}

// Each fresh access revokes the user's earlier tokens: sent at once, as
// many as come leave one live token, as many one after another would.
TEST(OneUsersRequestsTest, FreshAccessesOfOneUserAtOnceLeaveOneLiveToken)
{
    for (int count : { 2, 4, 8 }) {
        SCOPED_TRACE(std::to_string(count) + " accesses at once");
        // The first add_token is the room's first admission's own.
        RecordingServer server("add_token", 1);
        MediaRooms rooms(server.settings());
        ASSERT_FALSE(refused(admit(rooms, "1001", 1000)));
        auto accesses = atOnce(server, rooms, count, [&] { return admit(rooms, "1001", 1001); });
        server.api().release();
        std::string last;
        for (auto& access : accesses) {
            last = access.get();
            EXPECT_FALSE(refused(last)) << last;
        }
        auto live = server.onServer();
        EXPECT_EQ(live.size(), 1u) << "tokens of one user live on the server: " << ::testing::PrintToString(live);
    }
}

// A user the watch catches while requests of his are under way gets nothing
// from them: neither the renewals that waited behind the first one of a
// burst, nor a fresh access that was asking the server for its token.
TEST(OneUsersRequestsTest, ACaughtUserGetsNothingFromHisRequestsUnderWay)
{
    const MediaRooms::Room otherRoom { "lesson-2", "pin-2", 2 };
    struct Case {
        const char* what;
        bool renewals;
    } cases[] = {
        { "renewals in a burst of 6", true },
        { "a fresh access in his other lesson's room", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        // The first add_token is the admission's own, the second the other room's.
        RecordingServer server("add_token", row.renewals ? 1 : 2);
        MediaRooms rooms(server.settings());
        std::string token = admit(rooms, "1001", 1000);
        ASSERT_FALSE(refused(token)) << token;
        std::string caughtWith = token;
        if (!row.renewals) {
            caughtWith = admit(rooms, "1001", 1000, {}, otherRoom);
            ASSERT_FALSE(refused(caughtWith)) << caughtWith;
        }
        // His token, publishing as a classmate.
        server.api().addSession(1, { { 11, caughtWith, row.renewals ? kRoom.name : otherRoom.name, "1002" } });
        auto requests = atOnce(server, rooms, row.renewals ? 6 : 1, [&] { return admit(rooms, "1001", 1001, row.renewals ? token : ""); });
        // Caught while the first request waits on the server.
        rooms.watchOnce(1001);
        ASSERT_GT(rooms.bannedUntil("1001"), 1001);
        server.api().release();
        for (auto& request : requests) {
            std::string answer = request.get();
            EXPECT_TRUE(refused(answer)) << "handed out during his ban: " << answer;
        }
        EXPECT_TRUE(server.onServer().empty()) << "live during his ban: " << ::testing::PrintToString(server.onServer());
        // After the ban he gets in again.
        EXPECT_FALSE(refused(admit(rooms, "1001", rooms.bannedUntil("1001"))));
    }
}

// A renewal that came while its token was live renews it, however slow the
// media server: the token's end passing meanwhile neither refuses it nor
// ends the session going on under it, and a second renewal that came in
// time gets the same successor.
TEST(OneUsersRequestsTest, ARenewalSlowedPastItsTokensEndStillRenews)
{
    RecordingServer server("add_token", 1);
    MediaRooms rooms(server.settings(10)); // tokens last 10 s
    std::string token = admit(rooms, "1001", 1000);
    ASSERT_FALSE(refused(token)) << token;
    server.api().addSession(1, { { 11, token, kRoom.name, "1001" } });
    auto first = std::async(std::launch::async, [&] { return admit(rooms, "1001", 1008, token); });
    ASSERT_TRUE(server.api().waitUntilHolding());
    auto second = std::async(std::launch::async, [&] { return admit(rooms, "1001", 1009, token); });
    ASSERT_TRUE(eventually([&] { return rooms.admissionsWaitingForTheirTurn() == 1; }));
    rooms.watchOnce(1011); // the token's end passes while the server is slow
    EXPECT_TRUE(server.api().hasSession(1)) << "the session was ended under a renewal";
    server.api().release();
    std::string successor = first.get();
    EXPECT_FALSE(refused(successor)) << successor;
    EXPECT_EQ(second.get(), successor);
    // The token presented goes once it is decided; the session goes on under its successor.
    rooms.watchOnce(1012);
    EXPECT_TRUE(server.api().hasSession(1));
    EXPECT_EQ(server.onServer(), std::set<std::string> { successor });
}

// The tokens of `user` the server admits now.
std::set<std::string> onServerOf(RecordingServer& server, const std::string& user)
{
    std::set<std::string> his;
    for (const auto& token : server.onServer())
        if (auto owner = lessonservice::ownerOfMediaToken(token); owner && owner->userId == user)
            his.insert(token);
    return his;
}

// A client renews his media token; the service makes the successor and
// answers, and the answer is lost (a network that stalls past the client's
// wait, a laptop suspended). The client still holds the token he presented,
// and each of his paths (the access refresh, the media engine's fresh
// access, the messaging's recovery) asks again with it, whenever the
// service is in reach again. However late that is, he gets a token the
// server admits, the one made for the lost answer no longer admits
// anything, his lesson goes on (his new token renews) and he is never
// banned. While the token he holds is kept, the request is the renewal
// asked again: two paths asking one after the other get one token, and his
// session stays; once it is let go (a lifetime after its grace), a fresh
// access, which ends the sessions of the tokens it revokes.
TEST(OneUsersRequestsTest, ARenewalAskedAgainAfterItsAnswerWasLostGetsWorkingAccessAtAnyDelay)
{
    constexpr std::int64_t kGrace = MediaRooms::kRenewalGraceSeconds;
    struct Case {
        const char* what;
        std::int64_t later; // seconds after the renewal whose answer was lost
        bool heldTokenKept { true };
    } cases[] = {
        { "10 s later, within the renewal's grace", 10 },
        { "35 s later, past the grace", 35 },
        { "95 s later", 95 },
        { "3 hours later", 3 * 60 * 60 },
        { "5 hours later, the token he holds let go", 5 * 60 * 60, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        RecordingServer server;
        MediaRooms rooms(server.settings());
        std::int64_t now = 1000;
        std::string held = admit(rooms, "1010", now);
        ASSERT_FALSE(refused(held)) << held;
        server.api().addSession(1, { { 11, held, kRoom.name, "1010" } });
        rooms.watchOnce(now);
        std::string lost = admit(rooms, "1010", ++now, held);
        ASSERT_FALSE(refused(lost)) << lost;
        // The watch goes on meanwhile: the grace ends, and so do the lifetimes.
        for (std::int64_t at = now; at < now + row.later; at += 60)
            rooms.watchOnce(at);
        now += row.later;
        rooms.watchOnce(now);

        std::string again = admit(rooms, "1010", now, held);
        EXPECT_FALSE(refused(again)) << "asked again with the token he holds: " << again;
        if (refused(again))
            continue;
        if (row.heldTokenKept) {
            std::string alsoAgain = admit(rooms, "1010", now, held);
            EXPECT_EQ(alsoAgain, again) << "his second path got another token";
        }
        if (row.later < kGrace) {
            EXPECT_EQ(again, lost) << "within the grace, the renewal's own successor";
        } else {
            EXPECT_NE(again, lost);
            EXPECT_EQ(onServerOf(server, "1010"), std::set<std::string> { again })
                << "his tokens the server admits; the lost answer's was " << lost << ", the token he held " << held;
        }
        rooms.watchOnce(now);
        EXPECT_EQ(server.api().hasSession(1), row.heldTokenKept);
        EXPECT_EQ(rooms.bannedUntil("1010"), 0);
        // His lesson goes on: the token he got renews in its turn.
        now += 60;
        rooms.watchOnce(now);
        std::string next = admit(rooms, "1010", now, again);
        EXPECT_FALSE(refused(next)) << next;
        EXPECT_NE(next, again);
        rooms.watchOnce(now + kGrace + 1);
        EXPECT_EQ(onServerOf(server, "1010"), std::set<std::string> { next });
        EXPECT_EQ(server.api().hasSession(1), row.heldTokenKept);
        EXPECT_EQ(rooms.impostorsRemoved(), 0);
    }
}

// The rule that lets the client who lost an answer in again is no way in for
// a copy of his token: once the successor has been used (renewed in turn, or
// a session opened with it), a request presenting the token it replaced is
// someone else's and is refused, however often it comes and from however
// many threads. The holder of the successor goes on (his token renews, his
// sessions stay); and a classmate whose renewal's answer was lost meanwhile
// asks again with the token he holds and gets in.
TEST(OneUsersRequestsTest, AnotherCopyOfATokenWhoseSuccessorIsInUseIsRefusedWhileTheHoldersGoOn)
{
    constexpr std::int64_t kGrace = MediaRooms::kRenewalGraceSeconds;
    enum class Use { RenewedInTurn, SessionOpenedWithIt };
    struct Case {
        const char* what;
        Use use;
        std::int64_t later; // seconds after the renewal
    } cases[] = {
        { "the successor renewed in turn, just past the grace", Use::RenewedInTurn, kGrace + 5 },
        { "the successor renewed in turn, 3 hours later", Use::RenewedInTurn, 3 * 60 * 60 },
        { "a session opened with the successor, just past the grace", Use::SessionOpenedWithIt, kGrace + 5 },
        { "a session opened with the successor, 3 hours later", Use::SessionOpenedWithIt, 3 * 60 * 60 },
    };
    constexpr int kThreads = 4;
    constexpr int kRequestsEach = 5;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        RecordingServer server;
        MediaRooms rooms(server.settings());
        std::int64_t now = 1000;
        std::string copied = admit(rooms, "1001", now);
        std::string classmates = admit(rooms, "1010", now);
        ASSERT_FALSE(refused(copied) || refused(classmates)) << copied << ", " << classmates;
        server.api().addSession(1, { { 11, copied, kRoom.name, "1001" } });
        server.api().addSession(2, { { 21, classmates, kRoom.name, "1010" } });
        rooms.watchOnce(now);
        ++now;
        std::string holds = admit(rooms, "1001", now, copied);
        ASSERT_FALSE(refused(holds)) << holds;
        ASSERT_FALSE(refused(admit(rooms, "1010", now, classmates))) << "the classmate's renewal, its answer lost";
        if (row.use == Use::RenewedInTurn) {
            holds = admit(rooms, "1001", now + 1, holds);
            ASSERT_FALSE(refused(holds)) << holds;
        } else {
            server.api().addSession(3, { { 31, holds, kRoom.name, "1001" } });
            rooms.watchOnce(now + 1);
        }
        for (std::int64_t at = now; at < now + row.later; at += 60)
            rooms.watchOnce(at);
        now += row.later;
        rooms.watchOnce(now);

        std::vector<std::future<std::vector<std::string>>> threads;
        for (int thread = 0; thread < kThreads; ++thread)
            threads.push_back(std::async(std::launch::async, [&] {
                std::vector<std::string> answers;
                for (int i = 0; i < kRequestsEach; ++i)
                    answers.push_back(admit(rooms, "1001", now, copied));
                return answers;
            }));
        std::string classmateAgain = admit(rooms, "1010", now, classmates);
        for (auto& thread : threads)
            for (const auto& answer : thread.get())
                EXPECT_TRUE(refused(answer)) << "a copy of a token whose successor is in use got " << answer;

        EXPECT_FALSE(refused(classmateAgain)) << "the classmate who lost his answer: " << classmateAgain;
        EXPECT_EQ(onServerOf(server, "1010"), std::set<std::string> { classmateAgain });
        EXPECT_EQ(onServerOf(server, "1001"), std::set<std::string> { holds }) << "the holder's token was touched";
        rooms.watchOnce(now);
        for (std::uint64_t session : { 1, 2, 3 })
            EXPECT_EQ(server.api().hasSession(session), session != 3 || row.use == Use::SessionOpenedWithIt)
                << "session " << session;
        EXPECT_EQ(rooms.bannedUntil("1001"), 0);
        EXPECT_EQ(rooms.bannedUntil("1010"), 0);
        EXPECT_EQ(rooms.impostorsRemoved(), 0);
        // Both go on: their tokens renew.
        now += 60;
        EXPECT_FALSE(refused(admit(rooms, "1001", now, holds)));
        EXPECT_FALSE(refused(admit(rooms, "1010", now, classmateAgain)));
    }
}

constexpr const char* kLesson = R"({
    "codes": {"731001": {"user_id": "1001", "user_type": "1", "meeting_id": "9001"}},
    "meetings": {"9001": {"channel_name": "lesson-9001", "channel_key": "key-9001", "teacher_id": "1001",
                          "user_list": [{"uid": "1001"}]}}
})";

lessonservice::LessonFile lesson()
{
    std::string error;
    auto parsed = lessonservice::LessonFile::parse(kLesson, error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(lessonservice::LessonFile {});
}

// A lesson access of the program logged in with `login`: its start, or,
// naming `mediaToken` (empty or not), a request of it running.
Json access(LessonAnswers& answers, const std::string& login, std::optional<std::string> mediaToken = std::nullopt)
{
    Json body { { "meeting_id", "9001" }, { "token", login } };
    if (mediaToken)
        body["sfu_token"] = *mediaToken;
    return answers.answer("Meeting/userAccess", body.dump(), 1000).value_or(Json());
}

// One teacher login on two computers: the older program renews twice at once
// (as it does after a network drop) while the media server is slow, and the
// newer one starts. The older one never takes the newer one's media: a
// renewal that came before the start renews, one that came after it is put
// out, and the newer program's token is the one live.
TEST(OneUsersRequestsTest, TheOlderProgramsRenewalsAtOnceNeverTakeTheNewerStartsMedia)
{
    struct Case {
        const char* what;
        bool startBetween;
    } cases[] = {
        { "the newer start after both renewals", false },
        { "the newer start between the renewals", true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        RecordingServer server("add_token", 1);
        auto rooms = std::make_shared<MediaRooms>(server.settings());
        LessonAnswers answers(lesson(), 1000);
        answers.setMediaRooms(rooms);
        std::string laptop = answers.issueLoginToken("1001", 1000);
        std::string desktop = answers.issueLoginToken("1001", 1000);
        Json started = access(answers, laptop);
        ASSERT_EQ(started.value("code", -1), 0) << started.dump();
        std::string token = started["data"].value("sfu_token", "");

        auto renew = [&] { return access(answers, laptop, token); };
        auto start = [&] { return access(answers, desktop); };
        auto firstRenewal = std::async(std::launch::async, renew);
        ASSERT_TRUE(server.api().waitUntilHolding());
        // Each call after the first is let go once it is answered or waits.
        std::vector<std::future<Json>*> after;
        auto settled = [&] {
            std::size_t answered = 0;
            for (auto* call : after)
                answered += isReady(*call);
            return answered + answers.accessesWaitingForTheirTurn() + rooms->admissionsWaitingForTheirTurn() == after.size();
        };
        std::future<Json> newer;
        std::future<Json> secondRenewal;
        if (row.startBetween) {
            newer = std::async(std::launch::async, start);
            after.push_back(&newer);
            ASSERT_TRUE(eventually(settled));
        }
        secondRenewal = std::async(std::launch::async, renew);
        after.push_back(&secondRenewal);
        ASSERT_TRUE(eventually(settled));
        if (!row.startBetween) {
            newer = std::async(std::launch::async, start);
            after.push_back(&newer);
            ASSERT_TRUE(eventually(settled));
        }
        server.api().release();

        Json first = firstRenewal.get();
        Json second = secondRenewal.get();
        Json newerStart = newer.get();
        EXPECT_EQ(first.value("code", -1), 0) << first.dump();
        EXPECT_EQ(second.value("code", -1), row.startBetween ? LessonAnswers::displacedCode : 0) << second.dump();
        ASSERT_EQ(newerStart.value("code", -1), 0) << newerStart.dump();
        std::string newerToken = newerStart["data"].value("sfu_token", "");
        EXPECT_FALSE(newerToken.empty()) << newerStart.dump();
        EXPECT_EQ(server.onServer(), std::set<std::string> { newerToken }) << "the older program kept or took a live token";
        EXPECT_EQ(access(answers, laptop, token).value("code", -1), LessonAnswers::displacedCode);
    }
}

// The program holding the lesson is told that a newer start holds it only
// once that start is on disk; when the start cannot be kept, the holder
// goes on and the newer program is refused.
TEST(OneUsersRequestsTest, TheHolderIsPutOutOnlyByAStartThatIsKept)
{
    struct Case {
        const char* what;
        bool kept;
    } cases[] = {
        { "the newer start kept", true },
        { "the newer start not kept", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        auto folder = testsupport::makeTempDir("one-users-requests");
        auto kept = folder / "kept";
        std::filesystem::create_directories(kept);
        std::string error;
        LessonAnswers answers(lesson(), 1000);
        ASSERT_TRUE(answers.keepLoginTokensIn(kept / "login-tokens", 1000, error)) << error;
        std::string laptop = answers.issueLoginToken("1001", 1000);
        std::string desktop = answers.issueLoginToken("1001", 1000);
        ASSERT_EQ(access(answers, laptop).value("code", -1), 0);

        // The folder gone, the desktop's start cannot be written. Either way
        // it is held between being noted and being kept.
        if (!row.kept)
            std::filesystem::rename(kept, folder / "away");
        std::mutex mutex;
        std::condition_variable changed;
        bool keeping = false;
        bool letGo = false;
        answers.setStartKeepingHook([&] {
            std::unique_lock lock(mutex);
            keeping = true;
            changed.notify_all();
            changed.wait(lock, [&] { return letGo; });
        });
        testing::internal::CaptureStderr();
        auto newer = std::async(std::launch::async, [&] { return access(answers, desktop); });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return keeping; }));
        }
        auto holder = std::async(std::launch::async, [&] { return access(answers, laptop, ""); });
        ASSERT_TRUE(eventually([&] { return isReady(holder) || answers.accessesWaitingForTheirTurn() == 1; }));
        EXPECT_FALSE(isReady(holder)) << "the holder was answered while the newer start was not on disk: "
                                      << holder.get().dump();
        {
            std::lock_guard lock(mutex);
            letGo = true;
            changed.notify_all();
        }
        int newerCode = newer.get().value("code", -1);
        int holderCode = holder.valid() ? holder.get().value("code", -1) : -1;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(newerCode, row.kept ? 0 : LessonAnswers::notKeptCode);
        EXPECT_EQ(holderCode, row.kept ? LessonAnswers::displacedCode : 0);
        std::filesystem::remove_all(folder);
    }
}

} // namespace oneusersrequests
