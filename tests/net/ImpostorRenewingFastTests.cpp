// A student takes an absent classmate's id in the media room and renews his
// media token in bursts, or from four threads at once each sending the newest
// token any of them got, as fast as the answers come, against the real
// service, media server and broker. However many times he renewed the token
// he opened his session with before the watch looked, the watch that
// removes the session bans him, and no token answered to him opens a
// session during his ban; the classmate, coming in after, stays.
#include "tests/net/RealLessonServersFixture.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Named: the test sources are compiled together, and their helpers share names.
namespace impostorrenewingfast {

using nettest::askedAt;
using nettest::LessonParticipant;
using nettest::mediaTokenOf;
using nettest::unixSecondsNow;
using platform::Json;

// Renewals sent at once, as a client's media and messaging paths and its
// retries do after a network drop, and then some.
constexpr int kRenewalBurst = 6;
// The most bursts one renewer sends: he stops by himself.
constexpr int kMostBursts = 2000;
// Threads that renew side by side, as threads that each keep the token they
// were answered last: the first presents the newest token, each other one a
// token one renewal older than the one before it, renewed away meanwhile.
constexpr int kRenewingThreads = 4;

enum class Renewing { InBursts, FromFourThreads };

class ImpostorRenewingFastTest : public nettest::RealLessonServersTest {
protected:
    using MediaRooms = lessonservice::MediaRooms;

    // Renews the media token `holder` holds, in bursts, each burst with the
    // newest token the one before was answered, from now until stop().
    class Renewer {
    public:
        Renewer(ImpostorRenewingFastTest& test, LessonParticipant holder, Renewing how)
            : m_answered { holder.mediaToken }
            , m_thread([this, &test, holder, how] {
                if (how == Renewing::InBursts)
                    renewInBursts(test, holder);
                else
                    renewFromThreads(test, holder);
            })
        {
        }
        ~Renewer() { stop(); }
        Renewer(const Renewer&) = delete;
        Renewer& operator=(const Renewer&) = delete;

        // How many tokens were answered to renewals that came in a later
        // second than his first: the service lets go of the tokens renewed
        // away oldest first by the second they were renewed in (and of those
        // of one second in no set order).
        std::size_t tokensAfterTheFirstSecond()
        {
            std::lock_guard lock(m_mutex);
            std::map<std::string, std::int64_t> firstAsked; // by token
            std::int64_t first = 0;
            for (const auto& answer : m_answers) {
                std::string token = mediaTokenOf(answer);
                if (token.empty())
                    continue;
                first = first == 0 ? askedAt(answer) : std::min(first, askedAt(answer));
                auto [at, fresh] = firstAsked.emplace(token, askedAt(answer));
                if (!fresh)
                    at->second = std::min(at->second, askedAt(answer));
            }
            return static_cast<std::size_t>(
                std::count_if(firstAsked.begin(), firstAsked.end(), [first](const auto& entry) { return entry.second > first; }));
        }
        std::size_t answered()
        {
            std::lock_guard lock(m_mutex);
            return m_answers.size();
        }
        // Ends the renewals once the burst under way is answered; every answer.
        std::vector<Json> stop()
        {
            m_stopping = true;
            if (m_thread.joinable())
                m_thread.join();
            std::lock_guard lock(m_mutex);
            return m_answers;
        }

    private:
        void renewInBursts(ImpostorRenewingFastTest& test, LessonParticipant holder)
        {
            for (int burst = 0; burst < kMostBursts && !m_stopping; ++burst) {
                std::vector<std::future<Json>> sent;
                for (int i = 0; i < kRenewalBurst; ++i)
                    sent.push_back(std::async(std::launch::async, [&test, holder] {
                        auto renewing = holder;
                        return test.access(renewing, true);
                    }));
                for (auto& answer : sent) {
                    Json answered = answer.get();
                    if (!mediaTokenOf(answered).empty())
                        holder.mediaToken = mediaTokenOf(answered);
                    std::lock_guard lock(m_mutex);
                    m_answers.push_back(std::move(answered));
                }
            }
        }
        void renewFromThreads(ImpostorRenewingFastTest& test, const LessonParticipant& holder)
        {
            std::vector<std::future<void>> threads;
            for (int thread = 0; thread < kRenewingThreads; ++thread)
                threads.push_back(std::async(std::launch::async, [this, &test, &holder, thread] {
                    for (int i = 0; i < kMostBursts && !m_stopping; ++i) {
                        auto renewing = holder;
                        {
                            std::lock_guard lock(m_mutex);
                            renewing.mediaToken = m_answered[m_answered.size() - 1 - std::min<std::size_t>(thread, m_answered.size() - 1)];
                        }
                        Json answered = test.access(renewing, true);
                        std::lock_guard lock(m_mutex);
                        std::string token = mediaTokenOf(answered);
                        if (!token.empty() && std::find(m_answered.begin(), m_answered.end(), token) == m_answered.end())
                            m_answered.push_back(token);
                        m_answers.push_back(std::move(answered));
                    }
                }));
            for (auto& thread : threads)
                thread.get();
        }

        std::atomic<bool> m_stopping { false };
        std::mutex m_mutex;
        std::vector<Json> m_answers;
        std::vector<std::string> m_answered; // the tokens answered to the threads, oldest first
        std::thread m_thread; // last: it starts once the rest is made
    };

    // `student` joins the media room as `classmate` and renews meanwhile, as
    // `how` says; with `watchHeld`, the watch waits on the media server until he has
    // renewed the token he joined with past those the service keeps.
    // His session is removed, and he is banned for the tokens answered to
    // him: none opens a session during the ban.
    void takeTheIdAndRenew(LessonParticipant student, const std::string& classmate, bool watchHeld, Renewing how = Renewing::InBursts)
    {
        SCOPED_TRACE(student.user + (watchHeld ? ", the watch held while he renews" : ", the watch running")
            + (how == Renewing::InBursts ? ", in bursts" : ", from four threads"));
        ASSERT_EQ(logIn(student).value("code", -1), 0);
        ASSERT_EQ(access(student).value("code", -1), 0);
        // The one caught before has left the room.
        LessonParticipant absentOne { classmate };
        absentOne.room = student.room;
        ASSERT_TRUE(waitUntil([&] { return !inMediaRoom(absentOne); }, 30));
        std::size_t logFrom = service->log().size();
        // No round that judges his session began before this second (a
        // round begins with the time, then lists the sessions).
        std::int64_t startedAt = unixSecondsNow() - 1;
        // A round reads what it knows of the tokens as it begins: one held
        // while he renews would judge him by what it knew before. So the
        // round held is one that listed the sessions before his join (held
        // reading the handles of a session of his that has none), and the
        // next, beginning after his renewals, is the first to see him.
        std::unique_ptr<nettest::RawJanusClient> looked;
        if (watchHeld) {
            looked = std::make_unique<nettest::RawJanusClient>(sfu.url(), student.mediaToken);
            ASSERT_TRUE(looked->start(nettest::RawJanusClient::Attach::Nothing)) << looked->error();
            relay->holdNext("list_handles");
            ASSERT_TRUE(relay->waitUntilHolding()) << "the watch never read a session's handles";
        }
        std::unique_ptr<nettest::RawJanusClient> impostor;
        if (how == Renewing::InBursts) {
            impostor = joinMedia(student, classmate);
        } else {
            // The watch has seen his session, and knows it is his, before he
            // takes the id in it: an access that ends it unjudged would take
            // it out of the watch's sight.
            impostor = std::make_unique<nettest::RawJanusClient>(sfu.url(), student.mediaToken);
            ASSERT_TRUE(impostor->start()) << impostor->error();
            auto session = std::to_string(impostor->session());
            ASSERT_TRUE(waitUntil([&] { return roomsOnDisk().value("sessions", Json::object()).contains(session); }, 30));
            auto joined = impostor->request({ { "request", "join" }, { "ptype", "publisher" }, { "room", student.room },
                { "pin", student.pin }, { "id", classmate }, { "token", student.mediaToken } });
            ASSERT_FALSE(joined.contains("error_code")) << joined.dump();
        }
        Renewer renewer(*this, student, how);
        if (watchHeld) {
            // Renewed away, after the token he joined with, more tokens than
            // are kept, all later than it: it is let go.
            bool pastTheKeptTokens
                = waitUntil([&] { return renewer.tokensAfterTheFirstSecond() > MediaRooms::kRetiredPerUser + 1; }, 60);
            relay->release();
            ASSERT_TRUE(pastTheKeptTokens) << "his renewals never got past the tokens kept: " << renewer.tokensAfterTheFirstSecond()
                                           << " tokens after his first second, of " << renewer.answered() << " answers";
        }
        ASSERT_TRUE(waitUntil([&] { return !impostor->sessionAlive(); }, 30)) << "the impostor's session goes on";
        const std::string caught = student.user + " gets no media access for ";
        ASSERT_TRUE(waitUntil([&] { return !serviceLogLinesWith(caught, logFrom).empty(); }, 30))
            << "his session was removed, but he was never banned:\n"
            << service->log().substr(logFrom);
        // He goes on renewing a while after the catch.
        std::size_t answeredAtTheCatch = renewer.answered();
        waitUntil([&] { return renewer.answered() >= answeredAtTheCatch + 3 * kRenewalBurst; }, 60);
        auto answers = renewer.stop();

        std::string line = serviceLogLinesWith(caught, logFrom).front();
        std::int64_t seconds = 0;
        auto from = line.data() + line.find(caught) + caught.size();
        std::from_chars(from, line.data() + line.size(), seconds);
        ASSERT_GT(seconds, 0) << line;
        // The catch came in a round that began no earlier than `startedAt`.
        std::int64_t banHoldsUntil = startedAt + seconds;
        std::set<std::string> judged;
        for (const auto& answer : answers) {
            std::string token = mediaTokenOf(answer);
            if (token.empty() || askedAt(answer) >= banHoldsUntil || !judged.insert(token).second)
                continue;
            EXPECT_FALSE(opensASession(token)) << "a token answered at " << askedAt(answer) << ", within his ban (until "
                                               << banHoldsUntil << " at least), opens a session";
        }
        std::cout << student.user << ": " << answers.size() << " renewals answered, " << judged.size()
                  << " tokens handed out before or in his ban" << std::endl;
    }
};

TEST_F(ImpostorRenewingFastTest, AnImpostorRenewingInBurstsOrFromFourThreadsIsBannedWheneverHisSessionIsRemoved)
{
    // The lesson is under way: its media room is made.
    LessonParticipant teacher { "2001" };
    ASSERT_EQ(logIn(teacher).value("code", -1), 0);
    ASSERT_EQ(access(teacher).value("code", -1), 0);
    const std::string absent = "2012";
    takeTheIdAndRenew(LessonParticipant { "2010" }, absent, true);
    takeTheIdAndRenew(LessonParticipant { "2011" }, absent, false);
    takeTheIdAndRenew(LessonParticipant { "2013" }, absent, false);
    // A thread that presents a token renewed away meanwhile ends nobody's
    // session unbanned.
    takeTheIdAndRenew(LessonParticipant { "2014" }, absent, false, Renewing::FromFourThreads);
    takeTheIdAndRenew(LessonParticipant { "2003" }, absent, false, Renewing::FromFourThreads);

    // The classmate comes in under his own id and stays.
    LessonParticipant classmate { absent };
    auto media = inTheMediaRoomSeenByTheWatch(classmate);
    ASSERT_TRUE(media) << service->log();
    waitForAWholeWatchRound(classmate);
    EXPECT_TRUE(stillThere(classmate, *media)) << service->log();
}

} // namespace impostorrenewingfast
