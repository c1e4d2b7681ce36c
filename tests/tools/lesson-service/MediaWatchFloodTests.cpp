// A student floods the media server with sessions he never attaches to, as
// fast as it makes them: the lines the watch writes about them count against
// a log budget of the media server's own, which says what it left out, and
// the flood never makes the watch slower to remove an impostor from a
// session it had seen.
#include "tests/tools/lesson-service/MediaAdmissions.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/LogBudget.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using lessonservice::Json;
using lessonservice::LogBudget;
using lessonservice::MediaRooms;

// Named: the test sources are compiled together, and their helpers share names.
namespace mediawatchflood {

using lessontest::admit;
using lessontest::kRoom;
using lessontest::refused;

MediaRooms::Settings settingsFor(const lessontest::StandInAdminApi& api, std::int64_t emptySessionMilliseconds)
{
    auto settings = lessontest::standInSettings(api.url());
    settings.emptySessionMilliseconds = emptySessionMilliseconds;
    return settings;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Rounds of the watch in one second, each finding more empty sessions that
// end in it (they may stay empty for no time at all here), then a round in
// the next second: the log holds at most the budget's burst of lines in the
// first second, and the next one says how many were left out.
TEST(MediaWatchFloodTest, ASessionFloodFillsTheLogOnlyByTheMediaServersBudget)
{
    lessontest::StandInAdminApi api([](const std::string&) { return false; });
    MediaRooms rooms(settingsFor(api, 0));
    constexpr int kRounds = 2 * LogBudget::kLineBurst;
    constexpr std::uint64_t kEachRound = 3;
    std::uint64_t next = 1;
    const std::int64_t now = 1000;
    testing::internal::CaptureStderr();
    for (int round = 0; round < kRounds; ++round) {
        for (std::uint64_t i = 0; i < kEachRound; ++i)
            api.addSession(next++, {});
        rooms.watchOnce(now);
    }
    auto flood = linesOf(testing::internal::GetCapturedStderr());
    EXPECT_FALSE(api.hasSession(next - 1)) << "the empty sessions were not ended";
    EXPECT_LE(flood.size(), static_cast<std::size_t>(LogBudget::kLineBurst))
        << flood.size() << " lines for " << kRounds * kEachRound << " empty sessions ended in one second";
    ASSERT_FALSE(flood.empty()) << "nothing says the sessions were ended";

    api.addSession(next++, {});
    testing::internal::CaptureStderr();
    rooms.watchOnce(now + 1);
    std::string later = testing::internal::GetCapturedStderr();
    EXPECT_NE(later.find("were not logged: too many, too fast"), std::string::npos)
        << "no line tells that lines were left out:\n" << later;
}

// A student publishes as himself and the watch has seen his session; then
// hundreds of fresh empty sessions come, and in his session a handle
// publishing under his classmate's id. The round removes the impostor's
// session before it reads the empty ones' handles: the admin calls it makes
// until then do not grow with the flood.
TEST(MediaWatchFloodTest, AnImpostorInASessionSeenBeforeIsRemovedBeforeTheFloodIsRead)
{
    lessontest::StandInAdminApi api([](const std::string&) { return false; });
    MediaRooms rooms(settingsFor(api, MediaRooms::kEmptySessionMilliseconds));
    std::string token = admit(rooms, "1001", 1000);
    ASSERT_FALSE(refused(token)) << token;
    // Listed after the flood's sessions (the stand-in lists them by id).
    constexpr std::uint64_t kHis = 1'000'000;
    api.addSession(kHis, { { 11, token, kRoom.name, "1001" } });
    testing::internal::CaptureStderr();
    rooms.watchOnce(1000);
    testing::internal::GetCapturedStderr();

    constexpr std::uint64_t kFlood = 400;
    for (std::uint64_t session = 1; session <= kFlood; ++session)
        api.addSession(session, {});
    api.addSession(kHis, { { 11, token, kRoom.name, "1001" }, { 12, token, kRoom.name, "1002" } });
    std::atomic<int> calls { 0 };
    std::atomic<int> callsUntilRemoved { -1 };
    // A session's end names it in the path, which the observer does not
    // see: the stand-in's sessions tell when it went.
    api.setObserver([&](const Json&) {
        int count = ++calls;
        if (callsUntilRemoved < 0 && !api.hasSession(kHis))
            callsUntilRemoved = count - 1;
    });
    testing::internal::CaptureStderr();
    rooms.watchOnce(1001);
    std::string log = testing::internal::GetCapturedStderr();
    if (callsUntilRemoved < 0 && !api.hasSession(kHis))
        callsUntilRemoved = calls.load();
    EXPECT_FALSE(api.hasSession(kHis)) << log;
    EXPECT_GT(rooms.bannedUntil("1001"), 1001) << log;
    // The listing, his session's handles and the new handle's info, the catch's
    // revocations and the end of his session: a few calls, whatever the flood.
    EXPECT_GE(callsUntilRemoved.load(), 0);
    EXPECT_LE(callsUntilRemoved.load(), 12) << "admin calls before the impostor was removed, with " << kFlood
                                            << " empty sessions present; " << calls.load() << " in the round";
}

} // namespace mediawatchflood
