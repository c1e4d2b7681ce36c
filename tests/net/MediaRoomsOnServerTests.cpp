// The lesson service's media rooms against a real media server: what a
// renewal leaves alone, and a service restarted while the server runs on.
#include "tests/net/RawJanusClient.h"
#include "tests/support/ProcessFixture.h"
#include "tests/support/net/JanusServer.h"
#include "tools/lesson-service/MediaRooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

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
    MediaRooms::Settings settings() const
    {
        MediaRooms::Settings made;
        made.adminUrl = sfu.adminUrl();
        made.adminSecret = sfu.adminSecret();
        made.roomAdminKey = sfu.roomAdminKey();
        made.stateFile = tempDir() / "sfu-rooms";
        return made;
    }
    std::unique_ptr<MediaRooms> makeRooms()
    {
        auto rooms = std::make_unique<MediaRooms>(settings());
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

} // namespace
