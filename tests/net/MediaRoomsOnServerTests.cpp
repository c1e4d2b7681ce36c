// The lesson service's media rooms against a real media server: what a
// renewal leaves alone, what one user may hold there, and a service
// restarted while the server runs on.
#include "tests/net/RawJanusClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/JanusServer.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <sys/stat.h>

using lessonservice::Json;
using lessonservice::MediaRooms;

namespace {

std::int64_t unixNow()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

class MediaRoomsOnServerTest : public testsupport::ProcessFixture {
protected:
    MediaRooms::Settings settings(std::int64_t emptySessionMilliseconds = MediaRooms::kEmptySessionMilliseconds) const
    {
        MediaRooms::Settings made;
        made.adminUrl = sfu.adminUrl();
        made.adminSecret = sfu.adminSecret();
        made.roomAdminKey = sfu.roomAdminKey();
        made.stateFile = tempDir() / "sfu-rooms";
        made.emptySessionMilliseconds = emptySessionMilliseconds;
        return made;
    }
    std::unique_ptr<MediaRooms> makeRooms(std::int64_t emptySessionMilliseconds = MediaRooms::kEmptySessionMilliseconds)
    {
        auto rooms = std::make_unique<MediaRooms>(settings(emptySessionMilliseconds));
        std::string error;
        EXPECT_TRUE(rooms->restore(error)) << error;
        return rooms;
    }
    std::string admit(MediaRooms& rooms, const std::string& user, const std::string& presented = {})
    {
        std::string error;
        auto admission = rooms.admit(room, user, unixNow(), error, presented);
        EXPECT_TRUE(admission) << user << ": " << error;
        return admission ? admission->token : std::string();
    }
    // A participant's own program, in the room under his id.
    std::unique_ptr<nettest::RawJanusClient> joinAs(const std::string& user, const std::string& token)
    {
        auto client = std::make_unique<nettest::RawJanusClient>(sfu.url(), token);
        EXPECT_TRUE(client->start()) << client->error();
        auto joined = client->request({ { "request", "join" }, { "ptype", "publisher" }, { "room", room.name },
            { "pin", room.pin }, { "id", user }, { "token", token } });
        EXPECT_FALSE(joined.contains("error_code")) << joined.dump();
        return client;
    }
    bool inRoom(const std::string& user)
    {
        auto ids = sfu.participants(room.name);
        return ids && std::find(ids->begin(), ids->end(), user) != ids->end();
    }

    testsupport::JanusServer sfu { testsupport::JanusServer::Access::LessonService };
    MediaRooms::Room room { "lesson-9001", "key-9001", 4 };
};

// Only a caller presenting his own live token renews without putting his
// session out; anything else is a fresh join, which removes a session still
// there under his id.
TEST_F(MediaRoomsOnServerTest, ARenewalLeavesTheSessionAloneAndAFreshJoinPutsItOut)
{
    auto rooms = makeRooms();
    std::string others = admit(*rooms, "1011");
    struct Case {
        const char* what;
        std::function<std::string(const std::string& own)> presented;
        bool staysInRoom;
    } cases[] = {
        { "his own live token", [](const std::string& own) { return own; }, true },
        { "no token", [](const std::string&) { return std::string(); }, false },
        { "another user's live token", [&](const std::string&) { return others; }, false },
        { "a token the service never gave", [](const std::string&) { return std::string("made-up"); }, false },
    };
    for (const auto& row : cases) {
        std::string own = admit(*rooms, "1001");
        auto program = joinAs("1001", own);
        ASSERT_TRUE(waitUntil([&] { return inRoom("1001"); })) << row.what;
        std::string fresh = admit(*rooms, "1001", row.presented(own));
        ASSERT_FALSE(fresh.empty()) << row.what;
        rooms->watchOnce(unixNow());
        EXPECT_EQ(inRoom("1001"), row.staysInRoom) << row.what;
        // The fresh token works; a renewed one still admits requests in flight.
        nettest::RawJanusClient withFresh(sfu.url(), fresh);
        EXPECT_TRUE(withFresh.start()) << row.what;
        nettest::RawJanusClient withOld(sfu.url(), own);
        EXPECT_EQ(withOld.start(), row.staysInRoom) << row.what;
        program.reset();
        ASSERT_TRUE(waitUntil([&] { return !inRoom("1001"); })) << row.what;
    }
    // After the grace a renewed token opens nothing.
    std::string own = admit(*rooms, "1001");
    admit(*rooms, "1001", own);
    rooms->watchOnce(unixNow() + MediaRooms::kRenewalGraceSeconds + 1);
    nettest::RawJanusClient withOld(sfu.url(), own);
    EXPECT_FALSE(withOld.start());
}

TEST_F(MediaRoomsOnServerTest, AServiceRestartedBesideTheRunningServerStillOwnsItsRoomsAndTokens)
{
    auto rooms = makeRooms();
    std::string teachers = admit(*rooms, "1001");
    auto teacher = joinAs("1001", teachers);
    rooms.reset();
    struct stat info {};
    ASSERT_EQ(::stat(settings().stateFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The service starts again; the server and the teacher's session went on.
    rooms = makeRooms();
    std::string students = admit(*rooms, "1011");
    ASSERT_FALSE(students.empty()) << "the restarted service did not take up its room";
    auto student = joinAs("1011", students);
    rooms->watchOnce(unixNow());
    EXPECT_TRUE(inRoom("1001")) << "the watch took the teacher's session for an outsider's";
    EXPECT_TRUE(inRoom("1011"));
    EXPECT_EQ(rooms->impostorsRemoved(), 0);
    // His token is still known: he renews it without leaving.
    EXPECT_FALSE(admit(*rooms, "1001", teachers).empty());
    rooms->watchOnce(unixNow());
    EXPECT_TRUE(inRoom("1001"));
}

// Every access gives a new token; the sessions opened with the earlier ones
// end with them, so that heaping up accesses holds no more than one.
TEST_F(MediaRoomsOnServerTest, ASessionOpenedWithARevokedTokenEnds)
{
    auto rooms = makeRooms();
    std::vector<std::unique_ptr<nettest::RawJanusClient>> held;
    for (int access = 0; access < 29; ++access) {
        std::string token = admit(*rooms, "1011");
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<nettest::RawJanusClient>(sfu.url(), token));
            ASSERT_TRUE(held.back()->start()) << held.back()->error();
            held.back()->attachMore(3);
        }
        rooms->watchOnce(unixNow());
    }
    rooms->watchOnce(unixNow());
    // Counted by the server: any live token of his would keep them all alive.
    auto open = sfu.sessionCount();
    ASSERT_TRUE(open);
    std::printf("sessions of 4 handles opened with 29 accesses: %zu, still open: %zu\n", held.size(), *open);
    EXPECT_EQ(*open, 3u);
    EXPECT_EQ(rooms->bannedUntil("1011"), 0) << "three sessions of four handles are within a lesson's needs";
}

// Sessions nobody attaches to end; a user who holds more sessions than a
// lesson needs, across his tokens, loses them all and gets no access for a
// while; his classmate stays.
TEST_F(MediaRoomsOnServerTest, WhatOneUserHoldsIsBoundedAcrossHisTokens)
{
    auto rooms = makeRooms(0);
    auto classmate = joinAs("1012", admit(*rooms, "1012"));
    std::string first = admit(*rooms, "1011");
    nettest::RawJanusClient empty(sfu.url(), first);
    ASSERT_TRUE(empty.start(nettest::RawJanusClient::Attach::Nothing)) << empty.error();
    rooms->watchOnce(unixNow());
    EXPECT_FALSE(empty.sessionAlive()) << "an empty session stayed";
    EXPECT_EQ(rooms->bannedUntil("1011"), 0);

    // A renewal gives him a second token, good for sessions of its own.
    std::string second = admit(*rooms, "1011", first);
    std::vector<std::unique_ptr<nettest::RawJanusClient>> sessions;
    for (const auto* token : { &first, &second, &first, &second }) {
        sessions.push_back(std::make_unique<nettest::RawJanusClient>(sfu.url(), *token));
        ASSERT_TRUE(sessions.back()->start()) << sessions.back()->error();
    }
    rooms->watchOnce(unixNow());
    for (auto& session : sessions)
        EXPECT_FALSE(session->sessionAlive());
    EXPECT_GT(rooms->bannedUntil("1011"), unixNow());
    std::string error;
    EXPECT_FALSE(rooms->admit(room, "1011", unixNow(), error));
    EXPECT_NE(error.find("held back"), std::string::npos) << error;
    EXPECT_TRUE(classmate->sessionAlive());
    EXPECT_TRUE(inRoom("1012"));
}

// A live token presented again and again, one after another or at once,
// renews into one token, which every one of them gets and a renewal of its
// own replaces in turn.
TEST_F(MediaRoomsOnServerTest, ATokenRenewsOnce)
{
    auto rooms = makeRooms();
    std::string first = admit(*rooms, "1011");
    std::vector<std::string> answers(8);
    std::vector<std::thread> callers;
    for (auto& answer : answers)
        callers.emplace_back([&] {
            std::string error;
            auto admission = rooms->admit(room, "1011", unixNow(), error, first);
            answer = admission ? admission->token : "refused: " + error;
        });
    for (auto& caller : callers)
        caller.join();
    std::set<std::string> renewed(answers.begin(), answers.end());
    ASSERT_EQ(renewed.size(), 1u) << "one token renewed into several, or refused: " << ::testing::PrintToString(renewed);
    std::string second = *renewed.begin();
    ASSERT_EQ(second.rfind("refused: ", 0), std::string::npos) << second;
    for (int again = 0; again < 20; ++again)
        EXPECT_EQ(admit(*rooms, "1011", first), second);

    std::string third = admit(*rooms, "1011", second);
    EXPECT_NE(third, second);
    nettest::RawJanusClient withFirst(sfu.url(), first);
    EXPECT_FALSE(withFirst.start()) << "a token renewed away twice still admits";
    rooms->flushState();
    std::string error;
    auto state = lessonservice::MediaRoomsState::load(settings().stateFile, error);
    ASSERT_TRUE(state) << error;
    EXPECT_LE(state->tokens.size() + state->retired.size(), 2 + MediaRooms::kRetiredPerUser);
}

// The first accesses after the servers started again come at once: the
// room is made once and every one of them is admitted.
TEST_F(MediaRoomsOnServerTest, AccessesAtOnceMakeTheRoomOnceAndAllGetIn)
{
    auto rooms = makeRooms();
    std::vector<std::string> errors(4);
    std::vector<std::thread> callers;
    for (std::size_t i = 0; i < errors.size(); ++i)
        callers.emplace_back([&, i] {
            if (!rooms->admit(room, std::to_string(1010 + i), unixNow(), errors[i]))
                errors[i] = "refused: " + errors[i];
        });
    for (auto& caller : callers)
        caller.join();
    for (const auto& error : errors)
        EXPECT_EQ(error, "");
}

} // namespace
