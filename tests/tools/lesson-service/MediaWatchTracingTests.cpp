// The media watch traces a session to the user and the room of the token it
// was opened with for as long as the session lives, however many times the
// user renewed that token since; and a catch puts out the caught session
// alone, never whoever holds the same id by the time the server acts.
#include "tests/tools/lesson-service/MediaAdmissions.h"
#include "tests/tools/lesson-service/StandInAdminApi.h"
#include "tools/lesson-service/MediaRooms.h"
#include "tools/lesson-service/MediaToken.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

using lessonservice::Json;
using lessonservice::MediaRooms;

// Named: the test sources are compiled together, and their helpers share names.
namespace mediawatchtracing {

using lessontest::kRoom;
const MediaRooms::Room kOtherRoom { "lesson-2", "pin-2", 2 };

MediaRooms::Settings settingsFor(const lessontest::StandInAdminApi& api)
{
    return lessontest::standInSettings(api.url());
}

using lessontest::admit;
using lessontest::refused;

// The token `user` holds after renewing `token` `times` times, one a second
// from `now` on (so that the tokens renewed away are let go oldest first);
// `now` is then the second of the last.
std::string renewed(MediaRooms& rooms, const std::string& user, std::string token, int times, std::int64_t& now)
{
    for (int i = 0; i < times; ++i) {
        std::string next = admit(rooms, user, ++now, token);
        EXPECT_FALSE(refused(next)) << "renewal " << i + 1 << ": " << next;
        if (refused(next))
            break;
        token = next;
    }
    return token;
}

// Renewals one after another: the token renewed first is still kept after
// the first count, and no longer after the others.
constexpr int kRenewalCounts[] = { static_cast<int>(MediaRooms::kRetiredPerUser) + 1,
    static_cast<int>(MediaRooms::kRetiredPerUser) + 2, 10, 50 };

// One watch round, its log kept from the test's output; the log.
std::string watchRound(MediaRooms& rooms, std::int64_t now)
{
    testing::internal::CaptureStderr();
    rooms.watchOnce(now);
    return testing::internal::GetCapturedStderr();
}

TEST(MediaTokenTest, NamesItsUserAndRoomExactlyAndOlderTokensNameNobody)
{
    for (const char* user : { "1001", "01001", "1001 ", "a.b", "\xff\n" }) {
        std::string token = lessonservice::mediaTokenFor(user, "lesson-9001-0a1b");
        auto owner = lessonservice::ownerOfMediaToken(token);
        ASSERT_TRUE(owner) << token;
        EXPECT_EQ(owner->userId, user);
        EXPECT_EQ(owner->room, "lesson-9001-0a1b");
        EXPECT_NE(lessonservice::mediaTokenFor(user, "lesson-9001-0a1b"), token) << "two tokens alike";
    }
    std::string token = lessonservice::mediaTokenFor("1001", "lesson-1");
    auto random = token.substr(token.rfind('.') + 1);
    for (const std::string& other : { random, std::string(), std::string("3130303.6c.ab"), std::string("31303031.6C.ab"),
             std::string("31303031.6c."), std::string(".6c.ab"), std::string("31303031.6c.ab.cd"), std::string("31303031..ab") })
        EXPECT_FALSE(lessonservice::ownerOfMediaToken(other)) << other;
}

// A student publishes under an absent classmate's id, enters another
// lesson's room, or heaps up handles, in a session he opened with a token
// he has renewed since as fast as he could: the watch, which sees the
// session only now, bans him, and his newest token renews nothing.
TEST(MediaWatchTracingTest, AnImpostorIsBannedHoweverOftenHeRenewedSinceHeOpenedHisSession)
{
    enum class Misdeed { ClassmatesId, OtherLessonsRoom, TooManyHandles };
    struct Case {
        const char* what;
        Misdeed misdeed;
    } cases[] = {
        { "publishing under his classmate's id", Misdeed::ClassmatesId },
        { "taking part in another lesson's room", Misdeed::OtherLessonsRoom },
        { "holding more handles than a lesson needs", Misdeed::TooManyHandles },
    };
    for (int renewals : kRenewalCounts) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(row.what) + " after " + std::to_string(renewals) + " renewals");
            lessontest::StandInAdminApi api([](const std::string&) { return false; });
            MediaRooms rooms(settingsFor(api));
            // The other lesson is under way: its room is made.
            ASSERT_FALSE(refused(admit(rooms, "2001", 1000, {}, kOtherRoom)));
            std::string openedWith = admit(rooms, "1001", 1000);
            ASSERT_FALSE(refused(openedWith)) << openedWith;
            std::vector<lessontest::StandInAdminApi::Handle> handles;
            switch (row.misdeed) {
            case Misdeed::ClassmatesId:
                handles.push_back({ 11, openedWith, kRoom.name, "1002" });
                break;
            case Misdeed::OtherLessonsRoom:
                handles.push_back({ 11, openedWith, kOtherRoom.name, "", "subscriber" });
                break;
            case Misdeed::TooManyHandles:
                // One for each publisher of the largest room, the spares, and one more.
                for (std::uint64_t i = 0; i < 2 + MediaRooms::kSpareHandlesPerSession + 1; ++i)
                    handles.push_back({ 11 + i, openedWith, kRoom.name, "1001" });
                break;
            }
            api.addSession(1, handles);
            std::int64_t now = 1000;
            std::string newest = renewed(rooms, "1001", openedWith, renewals, now);

            std::string log = watchRound(rooms, now);
            EXPECT_FALSE(api.hasSession(1)) << log;
            EXPECT_GT(rooms.bannedUntil("1001"), now) << "not banned:\n" << log;
            EXPECT_TRUE(refused(admit(rooms, "1001", now + 1, newest))) << "his newest token renewed during his ban";
            EXPECT_EQ(log.find(openedWith), std::string::npos) << "a token in the log: " << log;
        }
    }
}

// An honest user who renewed past the tokens the service keeps is never
// banned for it: a session the watch had seen goes on under his newest
// token, and so does one it sees only now while the token it was opened
// with is still kept; once that token is no longer kept, such a session ends
// without a catch. His newest token still renews.
TEST(MediaWatchTracingTest, AnHonestUserWhoRenewedPastTheKeptTokensIsNotBanned)
{
    for (int renewals : kRenewalCounts) {
        for (bool seenBefore : { true, false }) {
            SCOPED_TRACE(std::to_string(renewals) + " renewals, the session " + (seenBefore ? "seen before them" : "seen after them"));
            lessontest::StandInAdminApi api([](const std::string&) { return false; });
            MediaRooms rooms(settingsFor(api));
            std::string openedWith = admit(rooms, "1001", 1000);
            ASSERT_FALSE(refused(openedWith)) << openedWith;
            api.addSession(1, { { 11, openedWith, kRoom.name, "1001" }, { 12, openedWith, kRoom.name, "", "subscriber" } });
            if (seenBefore)
                watchRound(rooms, 1000);
            std::int64_t now = 1000;
            std::string newest = renewed(rooms, "1001", openedWith, renewals, now);

            std::string log = watchRound(rooms, now);
            log += watchRound(rooms, now);
            EXPECT_EQ(rooms.bannedUntil("1001"), 0) << log;
            bool stillKept = renewals <= static_cast<int>(MediaRooms::kRetiredPerUser) + 1;
            EXPECT_EQ(api.hasSession(1), seenBefore || stillKept) << log;
            EXPECT_FALSE(refused(admit(rooms, "1001", now + 1, newest))) << "his newest token no longer renews";
        }
    }
}

// A student opens a session and the watch learns it is his while his handle
// is in no room yet; then he publishes under his classmate's id, and before
// the next round looks he sends, as renewing from several threads at once
// does, a renewal with a token renewed away already (asked again as for a
// lost answer, or a copy of a token whose successor he used), or a fresh
// access. No access he sends takes his session out of the watch's sight
// unbanned: whatever ends it bans him as the watch would, and his newest
// token gets nothing during the ban. A student doing the same under his own
// id is never banned, and a renewal of his that comes late, with a token
// renewed away since, leaves his session alone.
TEST(MediaWatchTracingTest, NoAccessEndsASessionUnderAnothersIdWithoutBanningItsUser)
{
    struct Case {
        const char* what;
        int renewals; // before the access
        int presentedAt; // which of his tokens the access presents (0: the one he opened with), -1: none
        bool honestSessionGoesOn;
        std::int64_t secondsLater { 1 }; // after his last renewal
    } cases[] = {
        { "a renewal presenting a token renewed away and still kept", 2, 0, true },
        // Asked again for an answer that was lost: renewed again.
        { "a renewal presenting a token renewed away, its grace over, its successor never used", 1, 0, true,
            MediaRooms::kRenewalGraceSeconds + 1 },
        { "a renewal presenting a token renewed away, its grace over, its successor renewed in turn", 2, 0, true,
            MediaRooms::kRenewalGraceSeconds + 1 },
        // Known no more: a fresh access, as for a token that expired.
        { "a renewal presenting a token renewed away and no longer kept", static_cast<int>(MediaRooms::kRetiredPerUser) + 3, 0, false },
        { "a fresh access", 2, -1, false },
    };
    for (bool impostor : { true, false }) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(row.what) + (impostor ? ", publishing as his classmate" : ", publishing as himself"));
            lessontest::StandInAdminApi api([](const std::string&) { return false; });
            MediaRooms rooms(settingsFor(api));
            std::string openedWith = admit(rooms, "1001", 1000);
            ASSERT_FALSE(refused(openedWith)) << openedWith;
            api.addSession(1, { { 11, openedWith, "", "", "" } });
            watchRound(rooms, 1000);
            ASSERT_TRUE(api.hasSession(1));
            api.addSession(1, { { 11, openedWith, kRoom.name, impostor ? "1002" : "1001" } });
            std::vector<std::string> his { openedWith };
            std::int64_t now = 1000;
            for (int i = 0; i < row.renewals; ++i)
                his.push_back(renewed(rooms, "1001", his.back(), 1, now));

            testing::internal::CaptureStderr();
            now += row.secondsLater;
            std::string answer = admit(rooms, "1001", now, row.presentedAt < 0 ? std::string() : his[row.presentedAt]);
            std::string log = testing::internal::GetCapturedStderr();
            log += watchRound(rooms, now);
            if (!impostor) {
                EXPECT_EQ(rooms.bannedUntil("1001"), 0) << answer << "\n" << log;
                EXPECT_EQ(api.hasSession(1), row.honestSessionGoesOn) << answer << "\n" << log;
                continue;
            }
            EXPECT_FALSE(api.hasSession(1)) << log;
            EXPECT_GT(rooms.bannedUntil("1001"), now) << "his session ended and he was not banned; the access answered " << answer
                                                      << "\n" << log;
            EXPECT_TRUE(refused(admit(rooms, "1001", now + 1, refused(answer) ? his.back() : answer)))
                << "his newest token renewed during his ban";
        }
    }
}

// The watch looks at an impostor's handle and acts on what it saw; in
// between, the impostor leaves and his classmate takes his own id back. The
// catch ends the impostor's session and leaves the classmate publishing,
// then and in the rounds after.
TEST(MediaWatchTracingTest, ACatchPutsOutTheCaughtSessionNotWhoeverHoldsTheIdByThen)
{
    lessontest::StandInAdminApi api([](const std::string&) { return false; });
    MediaRooms rooms(settingsFor(api));
    std::string impostor = admit(rooms, "1001", 1000);
    std::string classmate = admit(rooms, "1002", 1000);
    ASSERT_FALSE(refused(impostor)) << impostor;
    ASSERT_FALSE(refused(classmate)) << classmate;
    api.addSession(1, { { 11, impostor, kRoom.name, "1002" } });
    std::atomic<bool> looked { false };
    std::atomic<bool> retaken { false };
    api.setObserver([&](const Json& call) {
        std::string kind = call.value("janus", "");
        if (kind == "handle_info") {
            looked = true;
        } else if (looked && !retaken.exchange(true)) {
            // The watch's first call after its look: by now the impostor's
            // handle has left the room, and the classmate is back in it.
            api.addSession(1, {});
            api.addSession(2, { { 21, classmate, kRoom.name, "1002" } });
        }
    });

    std::string log = watchRound(rooms, 1000);
    ASSERT_TRUE(retaken) << "the watch did nothing after its look:\n" << log;
    EXPECT_GT(rooms.bannedUntil("1001"), 1000) << log;
    EXPECT_FALSE(api.hasSession(1)) << "the impostor's session goes on";
    EXPECT_TRUE(api.publishes(kRoom.name, "1002")) << "the classmate who took his id back was put out:\n" << log;
    log = watchRound(rooms, 1001);
    EXPECT_TRUE(api.hasSession(2) && api.publishes(kRoom.name, "1002")) << "the classmate was put out later:\n" << log;
    EXPECT_EQ(rooms.bannedUntil("1002"), 0) << log;
}

} // namespace mediawatchtracing
