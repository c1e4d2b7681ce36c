#include "platform/foundation/Json.h"
#include "tools/lesson-service/BrokerAclFile.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/LoginAttempts.h"
#include "tools/lesson-service/PrivateFileKeeper.h"
#include "tools/lesson-service/SourceGroup.h"
#include "tools/lesson-service/RequestLog.h"
#include "tests/support/SecretFieldCases.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

#include <unistd.h>

using lessonservice::LessonFile;
using lessonservice::LoginAttempts;

namespace {

TEST(LoginAttemptsTest, ASourceWaitsLongerAfterEachFailureBeyondTheFreeOnesAndIsForgottenLater)
{
    LoginAttempts attempts;
    std::int64_t now = 1000;
    for (int i = 0; i < LoginAttempts::kFreeFailures; ++i) {
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), 0) << i;
        attempts.failed("10.0.0.1", now);
    }
    struct Step {
        std::int64_t wait; // after one more failure
    } steps[] = { { 2 }, { 4 }, { 8 }, { 16 }, { 32 }, { 64 }, { 128 }, { 256 }, { 300 }, { 300 } };
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), 1);
    for (const auto& step : steps) {
        attempts.failed("10.0.0.1", now);
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now), step.wait);
    }
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + 299), 1) << "the wait runs down";
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.2", now), 0) << "another source is not held back";
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds), 0);
    attempts.failed("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds);
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", now + LoginAttempts::kForgetAfterSeconds), 0) << "counted afresh";
}

TEST(LoginAttemptsTest, TheTableOfSourcesIsBoundedAndDropsTheOldestFirst)
{
    LoginAttempts attempts;
    for (std::size_t i = 0; i < LoginAttempts::kMaxSources + 100; ++i)
        attempts.failed("source-" + std::to_string(i), static_cast<std::int64_t>(i));
    EXPECT_EQ(attempts.size(), LoginAttempts::kMaxSources);
}

// Each wait ends exactly when it should: a second early the source still
// waits, on the second it may try; and the count is forgotten exactly after
// kForgetAfterSeconds without a failure.
TEST(LoginAttemptsTest, EachWaitEndsOnItsSecondAndNotBefore)
{
    struct Case {
        int failures; // all at `failedAt`
        std::int64_t wait;
    } cases[] = {
        { LoginAttempts::kFreeFailures - 1, 0 },
        { LoginAttempts::kFreeFailures, 1 },
        { LoginAttempts::kFreeFailures + 1, 2 },
        { LoginAttempts::kFreeFailures + 3, 8 },
        { LoginAttempts::kFreeFailures + 8, 256 },
        { LoginAttempts::kFreeFailures + 9, LoginAttempts::kLongestWaitSeconds },
        { LoginAttempts::kFreeFailures + 40, LoginAttempts::kLongestWaitSeconds },
    };
    const std::int64_t failedAt = 5000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failures);
        LoginAttempts attempts;
        for (int i = 0; i < c.failures; ++i)
            attempts.failed("10.0.0.1", failedAt);
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", failedAt), c.wait);
        if (c.wait > 0) {
            EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", failedAt + c.wait - 1), 1) << "a second before its end";
        }
        EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", failedAt + c.wait), 0) << "on its end";
    }

    LoginAttempts attempts;
    for (int i = 0; i < LoginAttempts::kFreeFailures; ++i)
        attempts.failed("10.0.0.1", failedAt);
    attempts.failed("10.0.0.1", failedAt + LoginAttempts::kForgetAfterSeconds - 1);
    EXPECT_EQ(attempts.waitBeforeTry("10.0.0.1", failedAt + LoginAttempts::kForgetAfterSeconds - 1), 2)
        << "a second before it is forgotten, the count goes on";
    LoginAttempts forgetting;
    for (int i = 0; i < LoginAttempts::kFreeFailures; ++i)
        forgetting.failed("10.0.0.1", failedAt);
    forgetting.failed("10.0.0.1", failedAt + LoginAttempts::kForgetAfterSeconds);
    EXPECT_EQ(forgetting.waitBeforeTry("10.0.0.1", failedAt + LoginAttempts::kForgetAfterSeconds), 0)
        << "on the second it is forgotten, it counts afresh";
}

// New addresses never push out a source that still has to wait: a full
// table drops only sources whose wait is over, and while it is full of
// waiting ones an unknown source waits too.
TEST(LoginAttemptsTest, NewSourcesNeverFreeOneThatMustStillWait)
{
    const std::int64_t now = 10000;
    LoginAttempts attempts;
    for (int i = 0; i < LoginAttempts::kFreeFailures + 4; ++i)
        attempts.failed("locked", now);
    ASSERT_EQ(attempts.waitBeforeTry("locked", now), 16);
    for (std::size_t i = 0; i < LoginAttempts::kMaxSources + 4; ++i)
        attempts.failed("one-off-" + std::to_string(i), now + 1);
    EXPECT_EQ(attempts.size(), LoginAttempts::kMaxSources);
    EXPECT_EQ(attempts.waitBeforeTry("locked", now + 1), 15) << "the locked source was pushed out";

    LoginAttempts full;
    for (std::size_t i = 0; i < LoginAttempts::kMaxSources; ++i)
        for (int failure = 0; failure <= LoginAttempts::kFreeFailures + 1; ++failure)
            full.failed("waiting-" + std::to_string(i), now + static_cast<std::int64_t>(i % 2));
    EXPECT_EQ(full.waitBeforeTry("newcomer", now), 4) << "an unknown source waits while all others do";
    full.failed("newcomer", now);
    EXPECT_EQ(full.size(), LoginAttempts::kMaxSources);
    EXPECT_EQ(full.waitBeforeTry("waiting-0", now), 4) << "no waiting source made room";
    EXPECT_EQ(full.waitBeforeTry("newcomer", now + 4), 0) << "once waits are over, room is made";
    full.failed("newcomer", now + 4);
    EXPECT_EQ(full.size(), LoginAttempts::kMaxSources);
    EXPECT_EQ(full.waitBeforeTry("waiting-0", now + 4), 0);
    EXPECT_EQ(full.waitBeforeTry("waiting-1", now + 4), 1) << "only a source whose wait is over made room";
}

// Many addresses, each within its free failures, add up to no more wrong
// codes judged than the share over all sources: once it is used up, a source
// that has failed waits, while one that has not failed is still judged (a
// right code from a user who has not mistyped always works); the share frees
// up second by second.
TEST(LoginAttemptsTest, ManySourcesTogetherGetOnlyTheShareOverAllSources)
{
    const std::int64_t now = 20000;
    LoginAttempts attempts;
    auto source = [](int i) { return "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250); };
    int judged = 0;
    // 400 addresses, each trying until it is told to wait.
    for (int i = 0; i < 400; ++i) {
        while (attempts.waitBeforeTry(source(i), now) == 0 && judged < 100000) {
            ++judged;
            attempts.failed(source(i), now);
        }
    }
    EXPECT_LE(judged, 400 + LoginAttempts::kWrongCodeBurst) << "each address's first try and the burst";
    EXPECT_EQ(attempts.waitBeforeTry(source(3), now), 1) << "a source with failures waits for the share";
    EXPECT_EQ(attempts.waitBeforeTry("10.9.9.9", now), 0) << "a source with none is judged";
    int nextSecond = 0;
    for (int i = 0; i < 400; ++i)
        if (attempts.waitBeforeTry(source(i), now + 1) == 0) {
            ++nextSecond;
            attempts.failed(source(i), now + 1);
        }
    EXPECT_EQ(nextSecond, LoginAttempts::kWrongCodesPerSecond) << "the share frees up by its rate";
}

// An IPv6 caller counts by his /64, so that the addresses of one subscriber
// are one source; IPv4, also written as IPv6, counts by itself.
TEST(SourceGroupTest, IPv6CountsByItsSlash64AndIPv4ByItself)
{
    struct Case {
        const char* address;
        const char* group;
    } cases[] = {
        { "127.0.0.1", "127.0.0.1" },
        { "::ffff:10.0.0.7", "10.0.0.7" },
        { "2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64" },
        { "2001:db8:1:2::1", "2001:db8:1:2::/64" },
        { "2001:db8:1:3::1", "2001:db8:1:3::/64" },
        { "::1", "::/64" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lessonservice::sourceGroupOf(c.address), c.group) << c.address;
}

// Changes marked while a write is under way make one more write, not one
// each, and the file ends with the latest state; a caller waiting for its
// change returns once a write that holds it has ended, without waiting for
// later ones; the file is private; a change still pending when the keeper
// ends is written then.
TEST(PrivateFileKeeperTest, ABurstIsWrittenOnceMoreAndEachWaiterReturnsOnceItsOwnChangeIsKept)
{
    auto file = std::filesystem::temp_directory_path() / ("kept-" + std::to_string(::getpid()));
    std::filesystem::remove(file);
    auto kept = [&] {
        std::ifstream in(file);
        int value = 0;
        in >> value;
        return value;
    };
    // Every wait below ends by then, so that a broken keeper fails rather than hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The caller's state under its lock. A snapshot copies it under the
    // lock, then waits (off it) until the test lets that write go.
    std::mutex mutex;
    std::condition_variable changed;
    int state = 0;
    int snapshots = 0;
    int writesLetGo = 0;
    {
        lessonservice::PrivateFileKeeper keeper(file, [&] {
            std::unique_lock lock(mutex);
            auto text = std::to_string(state);
            int number = ++snapshots;
            changed.notify_all();
            changed.wait_until(lock, deadline, [&] { return writesLetGo >= number; });
            return text;
        });
        auto change = [&](int to) {
            std::lock_guard lock(mutex);
            state = to;
            return keeper.changed();
        };
        auto snapshotsReach = [&](int count) {
            std::unique_lock lock(mutex);
            return changed.wait_until(lock, deadline, [&] { return snapshots >= count; });
        };
        auto letGo = [&](int writes) {
            {
                std::lock_guard lock(mutex);
                writesLetGo = writes;
            }
            changed.notify_all();
        };
        // Each waiter tells what the file held when it returned.
        auto waiter = [&](auto wait) { return std::async(std::launch::async, [&kept, wait] { wait(); return kept(); }); };

        auto first = change(1);
        ASSERT_TRUE(snapshotsReach(1));
        std::vector<std::uint64_t> burst;
        for (int i = 2; i <= 100; ++i)
            burst.push_back(change(i));
        auto firstKept = waiter([&] { keeper.waitUntilKept(first); });
        std::future<int> later[] = {
            waiter([&, number = burst[48]] { keeper.waitUntilKept(number); }),
            waiter([&, number = burst.back()] { keeper.waitUntilKept(number); }),
            waiter([&] { keeper.waitUntilAllKept(); }),
        };
        letGo(1);
        ASSERT_EQ(firstKept.wait_until(deadline), std::future_status::ready) << "the first waiter waits on a later write";
        EXPECT_EQ(firstKept.get(), 1);
        ASSERT_TRUE(snapshotsReach(2));
        letGo(2);
        for (auto& waited : later)
            EXPECT_EQ(waited.get(), 100) << "a waiter returned before its change was kept";
        EXPECT_EQ(keeper.writes(), 2u) << "the burst is written once, after the write under way";
        EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // A change marked behind a write under way is still pending when the
        // keeper ends (the write ends well after the keeper is told to stop).
        change(101);
        ASSERT_TRUE(snapshotsReach(3));
        change(102);
        letGo(std::numeric_limits<int>::max());
    }
    EXPECT_EQ(kept(), 102) << "what was pending is written when the keeper ends";
    std::filesystem::remove(file);
}

// A source logging as fast as it can fills only its burst and then its rate
// per second, by lines and by bytes; what is left out is counted and told
// before its next logged line; other sources keep their own budget.
TEST(LogBudgetTest, EachSourceLogsItsBurstThenItsRateAndTheRestIsCounted)
{
    using lessonservice::LogBudget;
    struct Case {
        const char* what;
        std::size_t lineBytes;
        std::int64_t burst; // lines logged at once
        std::int64_t perSecond; // lines logged in each later second
    } cases[] = {
        { "short lines", 100, LogBudget::kLineBurst, LogBudget::kLinesPerSecond },
        { "long lines", 4096, LogBudget::kByteBurst / 4096, LogBudget::kBytesPerSecond / 4096 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogBudget budget;
        const std::int64_t start = 1000;
        auto logged = [&](std::int64_t now, int tries) {
            std::int64_t count = 0;
            for (int i = 0; i < tries; ++i)
                count += budget.take("10.0.0.1", c.lineBytes, now).log ? 1 : 0;
            return count;
        };
        EXPECT_EQ(logged(start, 1000), c.burst);
        EXPECT_EQ(budget.droppedLines(), 1000 - c.burst);
        EXPECT_EQ(budget.droppedBytes(), (1000 - c.burst) * static_cast<std::int64_t>(c.lineBytes));
        EXPECT_TRUE(budget.take("10.0.0.2", c.lineBytes, start).log) << "another source has its own budget";
        auto next = budget.take("10.0.0.1", c.lineBytes, start + 1);
        EXPECT_TRUE(next.log);
        EXPECT_EQ(next.droppedBefore, 1000 - c.burst) << "the next logged line tells what was left out";
        EXPECT_EQ(logged(start + 1, 1000), c.perSecond - 1);
        EXPECT_EQ(logged(start + 2, 1000), c.perSecond);
        EXPECT_EQ(logged(start + 1000, 1000), c.burst) << "refilled only up to the burst";
    }
    LogBudget budget;
    for (std::size_t i = 0; i < LogBudget::kMaxSources + 10; ++i)
        budget.take("source-" + std::to_string(i), 10, static_cast<std::int64_t>(i));
    EXPECT_TRUE(budget.take("source-" + std::to_string(LogBudget::kMaxSources + 9), 10, 0).log);
}

// Many sources, each within its own share, together fill the log only by the
// share over all sources; what is left out is told before each source's next
// line.
TEST(LogBudgetTest, ManySourcesTogetherFillTheLogOnlyByTheShareOverAllSources)
{
    using lessonservice::LogBudget;
    LogBudget budget;
    const std::int64_t start = 5000;
    const std::size_t lineBytes = 200;
    auto logSecond = [&](std::int64_t now) {
        std::int64_t lines = 0;
        for (int source = 0; source < 200; ++source)
            for (int i = 0; i < 10; ++i)
                lines += budget.take("10.2.0." + std::to_string(source), lineBytes, now).log ? 1 : 0;
        return lines;
    };
    EXPECT_EQ(logSecond(start), LogBudget::kAllLineBurst);
    for (std::int64_t second = 1; second <= 3; ++second) {
        auto lines = logSecond(start + second);
        EXPECT_EQ(lines, std::min(LogBudget::kAllLinesPerSecond, LogBudget::kAllBytesPerSecond / std::int64_t { lineBytes }))
            << "second " << second;
    }
    EXPECT_GT(budget.droppedLines(), 0);
    auto later = budget.take("10.2.0.199", lineBytes, start + 100);
    EXPECT_TRUE(later.log);
    EXPECT_GT(later.droppedBefore, 0) << "the lines left out are told";
}

TEST(BrokerAclFileTest, EachUserReachesOnlyTheTopicsOfHisOwnLessons)
{
    std::string error;
    auto lesson = LessonFile::parse(R"({
        "codes": {"1": {"user_id": "15", "meeting_id": "8"}},
        "meetings": {
            "7": {"channel_name": "c7", "teacher_id": "11", "user_list": [{"uid": "11"}, {"uid": "12"}, {"uid": "a b"}]},
            "8": {"channel_name": "c/8", "user_list": [{"uid": "12"}, {"uid": "13"}]}
        }
    })", error);
    ASSERT_TRUE(lesson) << error;
    std::string text = lessonservice::BrokerAclFile::text(*lesson, "app#1");
    std::map<std::string, std::vector<std::string>> rules;
    std::string user;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("user ", 0) == 0)
            user = line.substr(5);
        else if (line.rfind("topic ", 0) == 0)
            rules[user].push_back(line.substr(6));
        else
            EXPECT_TRUE(line.empty() || line[0] == '#') << line;
    }
    EXPECT_EQ(rules.size(), 4u) << "11, 12, 13, 15; an id the broker cannot match is left out\n" << text;
    auto has = [&](const std::string& who, const std::string& rule) {
        return std::find(rules[who].begin(), rules[who].end(), rule) != rules[who].end();
    };
    const std::string root = "lesson/v1/app%231/";
    EXPECT_TRUE(has("11", "write " + root + "channel/c7/from/11"));
    EXPECT_TRUE(has("11", "read " + root + "channel/c7/from/+"));
    EXPECT_TRUE(has("11", "read " + root + "online/12"));
    EXPECT_TRUE(has("11", "write " + root + "peer/12/from/11"));
    EXPECT_FALSE(has("11", "read " + root + "online/13")) << "13 shares no lesson with 11";
    EXPECT_FALSE(has("11", "read " + root + "channel/c%2F8/from/+"));
    EXPECT_TRUE(has("12", "read " + root + "channel/c%2F8/from/+")) << "12 is in both lessons";
    EXPECT_TRUE(has("15", "write " + root + "channel/c%2F8/member/15")) << "his code logs him in to 8";
    for (const auto& [who, list] : rules) {
        for (const auto& rule : list) {
            if (rule.rfind("write ", 0) == 0) {
                EXPECT_EQ(rule.find_first_of("+#"), std::string::npos) << who << ": " << rule;
            }
        }
    }
}

TEST(RequestLogTest, ALongBodyOrPathIsLoggedOnlyByItsBeginning)
{
    std::string body = R"({"token":"secret-token","text":")" + std::string(100000, 'x') + "\"}";
    auto line = lessonservice::requestLineForLog(std::string(5000, 'p'), body);
    EXPECT_LT(line.size(), lessonservice::kLongestLoggedBody + lessonservice::kLongestLoggedPath + 64) << line.size();
    EXPECT_EQ(line.find("secret-token"), std::string::npos);
    EXPECT_NE(line.find(std::to_string(body.size()) + " bytes"), std::string::npos);
}

// Every field named for a secret is hidden by one rule, whether it comes in
// a JSON body (at any depth), the query or a form body; the others are shown.
TEST(RequestLogTest, EveryFieldNamedForASecretIsHiddenInEveryForm)
{
    for (const auto& field : testsupport::kSecretFieldCases) {
        std::string name = field.name;
        std::string pair = "x=1&" + name + "=form-" + name;
        platform::Json json;
        json["outer"][0][name] = "json-" + name;
        struct Form {
            const char* what;
            std::string path;
            std::string body;
            std::string value;
        } forms[] = {
            { "JSON body", "Meeting/userAccess", json.dump(),
                "json-" + name },
            { "query", "Meeting/userAccess?" + pair, "{}", "form-" + name },
            { "form body", "Meeting/userAccess", pair, "form-" + name },
        };
        for (const auto& f : forms) {
            auto line = lessonservice::requestLineForLog(f.path, f.body);
            bool shown = line.find(f.value) != std::string::npos;
            EXPECT_EQ(shown, !field.secret) << f.what << ": " << name << "\n" << line;
        }
    }
    // A lesson code sent as a number is as secret as one sent as text.
    auto numeric = lessonservice::requestLineForLog("User/loginCode", R"({"code":731010})");
    EXPECT_EQ(numeric.find("731010"), std::string::npos) << numeric;
    // A name spelled with escapes is judged by what it spells.
    auto line = lessonservice::requestLineForLog("Meeting/userAccess", "sfu%5Ftok%65n=hidden-value&x+code=hidden-too");
    EXPECT_EQ(line.find("hidden-"), std::string::npos) << line;
}

} // namespace
