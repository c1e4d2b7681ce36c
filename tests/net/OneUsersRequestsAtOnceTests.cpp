// One user's lesson accesses sent at the same moment, against the real
// service, media server and broker: what the media server accepts afterwards
// is what the same accesses one after another would leave. Fresh accesses of
// one login leave one token it accepts; a student caught publishing under a
// classmate's id while his renewals are under way gets no token out of them
// that opens a session during his ban.
#include "tests/net/RealLessonServersFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <future>
#include <iostream>
#include <latch>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Named: the test sources are compiled together, and their helpers share names.
namespace oneusersrequestsatonce {

using nettest::askedAt;
using nettest::LessonParticipant;
using nettest::mediaTokenOf;
using nettest::unixSecondsNow;
using platform::Json;

// As many renewals as a client's media and messaging paths and its retries
// send at once after a network drop, and then some.
constexpr int kRenewalBurst = 6;

class OneUsersRequestsAtOnceTest : public nettest::RealLessonServersTest {
protected:
    // Sends `count` requests made by `request`, each from a thread of its
    // own, released together once every thread is ready; returns at once.
    std::vector<std::future<Json>> sendAtOnce(int count, const std::function<Json()>& request)
    {
        // Shared: a thread may still be leaving its wait when this returns.
        auto ready = std::make_shared<std::latch>(count);
        auto go = std::make_shared<std::latch>(1);
        std::vector<std::future<Json>> answers;
        for (int i = 0; i < count; ++i)
            answers.push_back(std::async(std::launch::async, [ready, go, request] {
                ready->count_down();
                go->wait();
                return request();
            }));
        ready->wait();
        go->count_down();
        return answers;
    }
    static std::vector<Json> answersOf(std::vector<std::future<Json>> sent)
    {
        std::vector<Json> answers;
        for (auto& answer : sent)
            answers.push_back(answer.get());
        return answers;
    }
    // His renewals of the media token he holds, sent at once.
    std::vector<std::future<Json>> renewalsAtOnce(const LessonParticipant& holder)
    {
        return sendAtOnce(kRenewalBurst, [this, holder] {
            auto renewing = holder;
            return access(renewing, true);
        });
    }
};

// Each fresh access revokes the user's earlier media tokens: however many of
// one login come at once, the media server accepts one of the tokens they
// were answered, as after the same accesses one by one.
TEST_F(OneUsersRequestsAtOnceTest, FreshAccessesOfOneLoginAtOnceLeaveOneTokenTheMediaServerAccepts)
{
    // The lesson is under way: its media room is made.
    LessonParticipant teacher { "2001" };
    ASSERT_EQ(logIn(teacher).value("code", -1), 0);
    ASSERT_EQ(access(teacher).value("code", -1), 0);
    // A student of his own for each row: none revokes another's tokens.
    const std::pair<int, const char*> rows[] = { { 2, "2010" }, { 4, "2011" }, { 8, "2012" } };
    for (auto [count, user] : rows) {
        SCOPED_TRACE(std::to_string(count) + " accesses at once");
        LessonParticipant student { user };
        ASSERT_EQ(logIn(student).value("code", -1), 0);
        auto answers = answersOf(sendAtOnce(count, [this, student] {
            auto starting = student;
            return access(starting);
        }));
        std::set<std::string> answered;
        for (const auto& answer : answers) {
            std::string token = mediaTokenOf(answer);
            EXPECT_FALSE(token.empty()) << answer.dump();
            if (!token.empty())
                answered.insert(token);
        }
        std::vector<std::string> accepted;
        for (const auto& token : answered)
            if (opensASession(token))
                accepted.push_back(token);
        EXPECT_EQ(accepted.size(), 1u) << "of " << answered.size() << " tokens answered, the media server accepts "
                                       << accepted.size() << "\n"
                                       << service->log();
    }
}

// A student publishes under a classmate's id while a burst of his renewals
// is under way (the first asking the media server for its successor, the
// others behind it), and goes on renewing in bursts after the watch caught
// him. What he held is revoked, and no token answered to a request the
// service dates within his ban opens a session on the media server; the
// honest student's session goes on.
TEST_F(OneUsersRequestsAtOnceTest, AStudentCaughtUnderAClassmatesIdGetsNoTokenThatOpensASessionDuringHisBan)
{
    LessonParticipant honest { "2011" };
    auto honestMedia = inTheMediaRoomSeenByTheWatch(honest);
    ASSERT_TRUE(honestMedia) << service->log();
    LessonParticipant student { "2010" };
    ASSERT_EQ(logIn(student).value("code", -1), 0);
    ASSERT_EQ(access(student).value("code", -1), 0);
    std::set<std::string> heldBefore { student.mediaToken };
    // Before the catch a burst renews his token.
    for (const auto& answer : answersOf(renewalsAtOnce(student))) {
        ASSERT_FALSE(mediaTokenOf(answer).empty()) << answer.dump();
        student.mediaToken = mediaTokenOf(answer);
        heldBefore.insert(student.mediaToken);
    }

    relay->holdNext("add_token");
    std::size_t logFrom = service->log().size();
    std::int64_t sentAt = unixSecondsNow();
    auto heldBurst = renewalsAtOnce(student);
    ASSERT_TRUE(relay->waitUntilHolding()) << "no renewal asked the media server for a successor";
    // Every one of the burst has come (the service logs a request as it comes).
    ASSERT_TRUE(waitUntil([&] { return serviceLogLinesWith("Meeting/userAccess", logFrom).size() >= kRenewalBurst; }, 30))
        << service->log();
    auto impostor = joinMedia(student, "2012");
    ASSERT_TRUE(waitUntil([&] { return !serviceLogLinesWith("2010 gets no media access for", logFrom).empty(); }, 30))
        << "the watch never caught him:\n"
        << service->log();
    relay->release();
    // Its answers, and those of the bursts after the catch.
    auto answered = answersOf(std::move(heldBurst));
    // He goes on renewing with the newest token he was answered.
    for (int burst = 0; burst < 2; ++burst) {
        for (const auto& answer : answered)
            if (!mediaTokenOf(answer).empty())
                student.mediaToken = mediaTokenOf(answer);
        for (auto& answer : answersOf(renewalsAtOnce(student)))
            answered.push_back(std::move(answer));
    }

    // Each refusal for the ban tells how many more seconds it holds from the
    // second its request came, which is no earlier than the burst's: the
    // ban holds at least until the latest of those.
    std::int64_t banHoldsUntil = 0;
    const std::string heldBack = "no media access for 2010: held back for ";
    for (const auto& line : serviceLogLinesWith(heldBack, logFrom)) {
        std::int64_t seconds = 0;
        auto from = line.data() + line.find(heldBack) + heldBack.size();
        std::from_chars(from, line.data() + line.size(), seconds);
        banHoldsUntil = std::max(banHoldsUntil, sentAt + seconds);
    }
    ASSERT_GT(banHoldsUntil, 0) << "none of his requests was refused for the ban:\n" << service->log();

    // The catch revokes what he held before it (on the media server just
    // after it says so)...
    for (const auto& token : heldBefore)
        EXPECT_TRUE(waitUntil([&] { return !opensASession(token); }, 20))
            << "a token held before the catch still opens sessions";
    // ... and nothing answered around it or since, while the ban held,
    // opens a session.
    std::size_t judged = 0;
    for (const auto& answer : answered) {
        std::string token = mediaTokenOf(answer);
        if (token.empty() || askedAt(answer) >= banHoldsUntil)
            continue;
        ++judged;
        EXPECT_FALSE(opensASession(token)) << "a token answered at " << askedAt(answer) << ", within his ban (until "
                                           << banHoldsUntil << " at least), opens a session";
    }
    std::cout << judged << " of " << answered.size()
              << " answers around and after the catch handed out a token during the ban" << std::endl;

    EXPECT_TRUE(waitUntil([&] { return !impostor->sessionAlive(); }, 20)) << "the impostor's session goes on";
    waitForAWholeWatchRound(honest);
    EXPECT_TRUE(stillThere(honest, *honestMedia)) << service->log();
}

} // namespace oneusersrequestsatonce
